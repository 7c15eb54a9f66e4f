/*
 * Backs the list tile of a choice preference: the label and flag shown for the selected value, and
 * a detached pick that opens the setting picker and then either stores the choice or hands it on.
 * A value finds its label by position in the choices, so choices and labels must keep the same
 * order. A value without a matching label shows its own name.
 */
#include "choice_preference_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/dialog/setting_dialog_logic.h"
#include "core/logger/logger.h"
#include "core/preferences/preferences_notifier.h"

namespace wendrake {

QString ChoicePreferenceModel::selectedLabel() const
{
    // A selected value outside the choices (index -1), or past the end of the labels, falls back
    // to its raw name; choices [a, b] with labels [A] show "b" for b.
    const qsizetype index = m_choices.indexOf(m_selected);
    return index >= 0 && index < m_labels.size() ? m_labels[index] : m_selected;
}

QString ChoicePreferenceModel::selectedFlag() const
{
    // Empty when flags are off, or when the label yields no country code.
    return m_showFlag ? countryCodeOfTitle(selectedLabel()).value_or(QString()) : QString();
}

void ChoicePreferenceModel::pick()
{
    launchDetached(pickChoice());
}

QCoro::Task<void> ChoicePreferenceModel::pickChoice()
{
    auto *container = qobject_cast<ProviderContainer *>(m_container.data());
    if (!container)
        co_return;
    // The dialog suspends this coroutine, and the model may be destroyed meanwhile; the guard is
    // checked before any member is touched after the await.
    QPointer<ChoicePreferenceModel> self(this);
    const auto dialogs = container->read(dialogNotifierProvider);
    const QStringList labels = m_labels;
    // Choices and labels are captured by value, so the picker's labels do not need this object to
    // outlive the dialog.
    const std::function<QString(const QString &)> label = [choices = m_choices, labels](const QString &value) {
        const qsizetype index = choices.indexOf(value);
        return index >= 0 && index < labels.size() ? labels[index] : value;
    };
    QPointer<QObject> preference = m_preference;
    const std::function<void()> reset = [preference] {
        if (auto *p = qobject_cast<PreferencesNotifierBase *>(preference.data()))
            p->resetValue();
    };
    SettingPickerOptions<QString> extra;
    extra.showFlag = m_showFlag;
    const std::vector<QString> options(m_choices.begin(), m_choices.end());
    const std::optional<QString> picked =
        co_await dialogs->showSettingPicker<QString>(m_title, options, m_selected, label, reset, extra);
    if (!picked || !self)
        co_return;
    auto *target = qobject_cast<PreferencesNotifierBase *>(self->m_preference.data());
    const QVariantList values = target ? target->variantPossibleValues() : QVariantList();
    const qsizetype index = self->m_choices.indexOf(*picked);
    // A direct store needs the preference's possible values to match the choices one for one; the
    // picked name's position then selects the value, so the second choice stores values[1].
    if (self->m_storeDirectly && target && values.size() == self->m_choices.size() && index >= 0) {
        target->updateValue(values[index]);
        co_return;
    }
    if (self->m_storeDirectly)
        appLogger(QStringLiteral("ChoicePreferenceWidget"))
            .warning(QStringLiteral("cannot store [%1] directly, handing it on").arg(*picked));
    emit self->chosen(*picked);
}

} // namespace wendrake
