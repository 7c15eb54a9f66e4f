/*
 * Holds the manual add form's checks, the override it sends, and a QML model that exposes them.
 * submit runs both checks and, when they pass, starts the add notifier's manual add without
 * waiting for it; close sends the page back to the options.
 */
#include "manual_form.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/utils/text_direction.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "utils/validators.h"

#include <cmath>

namespace wendrake {

std::optional<QString> manualNameError(const QString &name, const Translations &t)
{
    // Only the empty text fails; a name of spaces passes this check.
    if (name.isEmpty())
        return t.pages.profileDetails.form.emptyName();
    return std::nullopt;
}

std::optional<QString> manualUrlError(const QString &url, const Translations &t)
{
    // The whole check is isUrl's; the text is tested as given, untrimmed.
    if (!isUrl(url))
        return t.pages.profileDetails.form.invalidUrl();
    return std::nullopt;
}

UserOverride manualUserOverride(const QString &name, bool noAutoUpdate, double interval)
{
    UserOverride o;
    o.name = name.trimmed();
    o.isAutoUpdateDisable = noAutoUpdate;
    // The interval is cut, not rounded. 11.9 gives 11 hours; 0.7 gives 0, which leaves
    // updateInterval unset, as does any negative value.
    const int hours = static_cast<int>(std::trunc(interval));
    if (hours >= 1)
        o.updateInterval = hours;
    o.adminPreference = UserAdminPreference::unset;
    return o;
}

AddProfileManualModel::AddProfileManualModel(QObject *parent) : QObject(parent) {}

QObject *AddProfileManualModel::container() const
{
    return m_container.data();
}

void AddProfileManualModel::setContainer(QObject *container)
{
    // No equality check here, so every assignment emits containerChanged.
    m_container = qobject_cast<ProviderContainer *>(container);
    emit containerChanged();
}

QString AddProfileManualModel::nameError(const QString &name) const
{
    return manualNameError(name, L10n::instance()->translations()).value_or(QString());
}

QString AddProfileManualModel::urlError(const QString &url) const
{
    return manualUrlError(url, L10n::instance()->translations()).value_or(QString());
}

QString AddProfileManualModel::sliderText(double value) const
{
    // Rounded to the nearest whole value; 5.5 shows as 6.
    return genSliderText(L10n::instance()->translations(), static_cast<int>(std::lround(value)));
}

bool AddProfileManualModel::rightToLeft(const QString &text) const
{
    return fieldTextDirection(text) == Qt::RightToLeft;
}

bool AddProfileManualModel::submit(const QString &name, const QString &url, bool noAutoUpdate, double interval)
{
    // The checks use the same messages the view shows, so submit refuses exactly when a message
    // would be visible; it also fails with no container.
    if (!nameError(name).isEmpty() || !urlError(url).isEmpty() || !m_container)
        return false;
    const auto adder = m_container->read(addProfileNotifierProvider);
    // The URL is trimmed only when it is sent, and the add runs detached, so true means it was
    // started, not that it succeeded.
    launchDetached(adder->addManual(url.trimmed(), manualUserOverride(name, noAutoUpdate, interval)));
    return true;
}

void AddProfileManualModel::close()
{
    // Leaving the form returns the page to the options.
    if (m_container)
        m_container->read(addProfilePageNotifierProvider)->goOptions();
}

} // namespace wendrake
