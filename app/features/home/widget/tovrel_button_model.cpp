/*
 * Drives the connect button from the connection notifier's state. `setContainer` calls `follow`,
 * which connects to the connection notifier and the reduce-animations preference and copies their
 * current values. Every state goes through `setState`, and every displayed property is derived on
 * read from that one state through the look functions. `tap` picks connect, stop or nothing from
 * the state, and `tovrelConnect` runs the connect path as a detached coroutine that checks the
 * container again after each await. `raysPath` and `glowStrength` are pure drawing helpers.
 */
#include "tovrel_button_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/bottom_sheets_notifier.h"
#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "core/logger/logger.h"
#include "core/preferences/general_preferences.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"

#include <cmath>

namespace wendrake {

namespace {
Logger &buttonLog()
{
    return appLogger(QStringLiteral("TovrelConnectionButton"));
}

QString catalogueText(const QString &key)
{
    // An empty key gives empty text instead of a catalogue lookup, so a look with no label or hint
    // shows nothing.
    return key.isEmpty() ? QString() : L10n::instance()->text(key);
}
} // namespace

TovrelButtonModel::TovrelButtonModel(QObject *parent) : QObject(parent)
{
    // Texts are looked up on each read, so a language change only needs `changed`.
    m_texts = QObject::connect(L10n::instance(), &L10n::changed, this, &TovrelButtonModel::changed);
}

TovrelButtonModel::~TovrelButtonModel() = default;

QObject *TovrelButtonModel::container() const
{
    return m_container.data();
}

void TovrelButtonModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    follow();
    emit containerChanged();
}

void TovrelButtonModel::follow()
{
    // The old connections are cut first so the previous container's notifiers stop feeding this
    // model; with no container, the model keeps its last state and only `setState` changes it.
    QObject::disconnect(m_status);
    QObject::disconnect(m_preference);
    if (!m_container)
        return;
    const auto connection = m_container->read(connectionNotifierProvider);
    m_status = QObject::connect(connection.get(), &Notifier::stateChanged, this,
                                [this, n = connection.get()] { setState(n->state()); });
    const auto reduce = m_container->read(Preferences::reduceAnimations);
    m_preference = QObject::connect(reduce.get(), &Notifier::stateChanged, this,
                                    [this, p = reduce.get()] { setReduceAnimations(p->state()); });
    // This is assigned directly rather than through `setReduceAnimations`, since `setState` and
    // the emit below already report the change.
    m_reduceAnimations = reduce->state();
    setState(connection->state());
    emit changed();
}

void TovrelButtonModel::setState(ConnectionState state)
{
    // Every state emits `changed`, equal to the last or not.
    m_state = std::move(state);
    emit changed();
}

void TovrelButtonModel::setReduceAnimations(bool on)
{
    if (m_reduceAnimations == on)
        return;
    m_reduceAnimations = on;
    emit changed();
}

QString TovrelButtonModel::label() const
{
    return catalogueText(tovrelStyleOf(look()).labelKey);
}

bool TovrelButtonModel::hintTappable() const
{
    // The hint is tappable only in the failed look and only when a failure object can be found for
    // the alert.
    return look() == TovrelLook::failed && tovrelFailureOf(m_state).has_value();
}

QString TovrelButtonModel::hint() const
{
    QString text = catalogueText(tovrelStyleOf(look()).hintKey);
    if (hintTappable())
        text += QStringLiteral(" · ") + catalogueText(QStringLiteral("connection.errorDetails"));
    return text;
}

QString TovrelButtonModel::accessibleName() const
{
    return catalogueText(TovrelLookX::isLive(look()) ? QStringLiteral("connection.disconnect") : QStringLiteral("connection.connect"));
}

void TovrelButtonModel::tap()
{
    if (!m_container)
        return;
    // A connect tap goes through `tovrelConnect`'s profile and notice checks, while a stop tap
    // toggles the connection at once.
    switch (tovrelTapOf(m_state)) {
    case TovrelTap::none:
        return;
    case TovrelTap::connect:
        launchDetached(tovrelConnect(m_container));
        return;
    case TovrelTap::stop:
        launchDetached(m_container->read(connectionNotifierProvider)->toggleConnection());
        return;
    }
}

void TovrelButtonModel::showErrorDetails()
{
    const std::optional<ConnectionFailure> failure = tovrelFailureOf(m_state);
    // The look is checked again so that a tap landing after the state has left `failed` does
    // nothing.
    if (!m_container || !failure || look() != TovrelLook::failed)
        return;
    const PresentationPair pair = failure->present(L10n::instance()->translations());
    launchDetached(m_container->read(dialogNotifierProvider)->showCustomAlertFromErr(pair));
}

// Each wedge starts on the inner circle at angle `a0`, runs out to the outer circle, arcs along it
// (sweep 1) to `a1`, comes back in and arcs back along the inner circle (sweep 0). Wedges are 3°
// (π/60) wide and 11.25° apart. Every point is offset by `outer`, so for `inner` 80 and `outer`
// 100 the first wedge begins "M180.00 100.00 L200.00 100.00".
QString TovrelButtonModel::raysPath(double inner, double outer)
{
    constexpr int rays = 32;
    constexpr double width = M_PI / 60;
    QString path;
    const auto point = [outer](double r, double a) {
        return QStringLiteral("%1 %2").arg(outer + r * std::cos(a), 0, 'f', 2).arg(outer + r * std::sin(a), 0, 'f', 2);
    };
    for (int i = 0; i < rays; ++i) {
        const double a0 = i * 2 * M_PI / rays;
        const double a1 = a0 + width;
        path += QStringLiteral("M%1 L%2 A%3 %3 0 0 1 %4 L%5 A%6 %6 0 0 0 %7 Z ")
                    .arg(point(inner, a0), point(outer, a0))
                    .arg(outer, 0, 'f', 2)
                    .arg(point(outer, a1), point(inner, a1))
                    .arg(inner, 0, 'f', 2)
                    .arg(point(inner, a0));
    }
    // This removes the space left after the last " Z ".
    return path.trimmed();
}

double TovrelButtonModel::glowStrength(double phase)
{
    // Only the fractional part is used, so any phase works; for example, -0.25 acts as 0.75.
    const double p = phase - std::floor(phase);
    // This is a triangle wave: phase 0 gives 0, 0.5 gives 1, and it returns to 0 at 1.
    const double v = p < 0.5 ? p * 2 : (1 - p) * 2;
    // This is a quadratic ease-in-out: `v` 0.25 gives 0.125 and `v` 0.75 gives 0.875. Phase 0.125
    // therefore yields 0.55 + 0.45 × 0.125 ≈ 0.606, and phase 0.5 yields 1.
    const double eased = v < 0.5 ? 2 * v * v : 1 - std::pow(-2 * v + 2, 2) / 2;
    return 0.55 + 0.45 * eased;
}

QCoro::Task<void> tovrelConnect(QPointer<ProviderContainer> container)
{
    if (!container)
        co_return;
    // The loaded value: a tap before the profiles have loaded must not ask a user who has
    // profiles to choose one.
    const ProviderResult<std::optional<ProfileEntity>> active = co_await container->future(activeProfileProvider);
    // The container may be destroyed during the await, and the `QPointer` is null after that.
    if (!container)
        co_return;
    const auto dialogs = container->read(dialogNotifierProvider);
    // A failed load shows an alert with the load error's message instead of going on.
    if (!active) {
        buttonLog().warning(QStringLiteral("the active profile did not load"), active.error().message);
        const PresentationPair pair{L10n::instance()->translations().connection.failed(), active.error().message};
        co_await dialogs->showCustomAlertFromErr(pair);
        co_return;
    }
    // The profiles loaded but none is active: the user is told, and then the add-profile sheet
    // opens.
    if (!active->has_value()) {
        co_await dialogs->showNoActiveProfile();
        if (!container)
            co_return;
        const auto sheets = container->read(bottomSheetsNotifierProvider);
        const QString noLink;
        co_await sheets->showAddProfile(noLink, false);
        co_return;
    }
    // Declining the notice ends the coroutine before the connection is toggled.
    const bool go = co_await dialogs->showExperimentalFeatureNotice();
    if (!go || !container)
        co_return;
    const auto connection = container->read(connectionNotifierProvider);
    co_await connection->toggleConnection();
}

} // namespace wendrake
