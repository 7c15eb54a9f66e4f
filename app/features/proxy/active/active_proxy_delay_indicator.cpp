/*
 * Computes what the delay pill shows from three provider values and exposes the result to QML.
 * Once a container is set, ActiveProxyDelayModel watches the pill condition, the active outbound
 * and the active proxy card. It recomputes a DelayIndicatorView through delayIndicatorOf and emits
 * changed only when the view differs. Taps and long presses launch detached coroutines that call
 * the active proxy notifier.
 */
#include "active_proxy_delay_indicator.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/utils/error_text.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"

#include <exception>

namespace wendrake {

namespace {

bool pillShown(const ConnectionNotifier::State &state)
{
    const auto &status = state.value();
    // A loading or failed connection state hides the pill, even when a status is present.
    return !state.isLoading() && !state.hasError() && status &&
           (status->is<ConnectionStatus::Connected>() || status->is<ConnectionStatus::NoAvailableProxies>());
}

} // namespace

const Provider<bool> delayPillShownProvider(QStringLiteral("delayPillShownProvider"), Lifetime::autoDispose,
                                            [](Ref &ref) { return pillShown(ref.watch(connectionNotifierProvider)->state()); });

DelayIndicatorView delayIndicatorOf(bool shown, const AsyncValue<qcore::OutboundInfo> &active,
                                    const std::optional<ActiveProxyCardData> &card)
{
    DelayIndicatorView view;
    if (!shown)
        return view;
    // A value being refreshed is still shown.
    if (!active.value()) {
        // With no value yet, an error hides the pill and any other state shows the loading look.
        view.look = active.hasError() ? DelayIndicatorLook::hidden : DelayIndicatorLook::loading;
        return view;
    }
    const qint64 delay = active.value()->urltestdelay();
    view.valid = isValidDelay(delay);
    // An invalid delay is stored as 0, so the view carries no stray number.
    view.delay = view.valid ? static_cast<int>(delay) : 0;
    // Anything but a result or "not tested" is a failed test.
    const bool dead = delay >= 65000 || delay < 0 || (card && card->serverStatus == StepStatus::failed);
    const bool offer = card && card->offerFastest;
    // groupTag is copied whenever a card exists, not only for the offer.
    if (card)
        view.groupTag = card->groupTag;
    // The offer beats dead, and dead beats delay. Example: a delay of -1 or 70000 gives dead
    // unless the card offers the fastest; a delay of 0 is neither dead nor an offer, so it gets
    // the delay look.
    view.look = offer ? DelayIndicatorLook::offer : dead ? DelayIndicatorLook::dead : DelayIndicatorLook::delay;
    return view;
}

ActiveProxyDelayModel::ActiveProxyDelayModel(QObject *parent) : QObject(parent)
{
    // A language change re-emits changed, so accessibleName is read again in the new language.
    QObject::connect(L10n::instance(), &L10n::changed, this, &ActiveProxyDelayModel::changed);
}

ActiveProxyDelayModel::~ActiveProxyDelayModel() = default;

QObject *ActiveProxyDelayModel::container() const
{
    return m_container.data();
}

void ActiveProxyDelayModel::setContainer(QObject *container)
{
    // An object that is not a ProviderContainer is treated as no container.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    // Old watches are dropped before new ones are added, so a replaced container no longer calls
    // refresh.
    m_watches.clear();
    if (m_container) {
        const auto again = [this](const auto &) { refresh(); };
        m_watches.push_back(m_container->watch(delayPillShownProvider, this, again));
        m_watches.push_back(m_container->watch(activeProxyNotifierProvider, this, again));
        m_watches.push_back(m_container->watch(activeProxyCardProvider, this, again));
    }
    // Runs even without a container, which resets the view to hidden.
    refresh();
    emit containerChanged();
}

void ActiveProxyDelayModel::refresh()
{
    DelayIndicatorView next;
    if (m_container) {
        next = delayIndicatorOf(m_container->read(delayPillShownProvider), m_container->read(activeProxyNotifierProvider)->state(),
                                m_container->read(activeProxyCardProvider)->state());
    }
    // Equal views emit nothing, so QML bindings are not re-evaluated on provider updates that
    // leave the pill unchanged.
    if (next == m_view)
        return;
    m_view = next;
    emit changed();
}

QString ActiveProxyDelayModel::lookName() const
{
    switch (m_view.look) {
    case DelayIndicatorLook::hidden:
        return QStringLiteral("hidden");
    case DelayIndicatorLook::loading:
        return QStringLiteral("loading");
    case DelayIndicatorLook::offer:
        return QStringLiteral("offer");
    case DelayIndicatorLook::dead:
        return QStringLiteral("dead");
    case DelayIndicatorLook::delay:
        return QStringLiteral("delay");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("hidden");
}

QString ActiveProxyDelayModel::accessibleName() const
{
    const L10n *t = L10n::instance();
    switch (m_view.look) {
    case DelayIndicatorLook::offer:
        return t->text(QStringLiteral("connection.health.useFastest"));
    case DelayIndicatorLook::dead:
        return t->text(QStringLiteral("pages.proxies.delay.unavailable"));
    case DelayIndicatorLook::delay:
        return m_view.valid ? t->text(QStringLiteral("pages.proxies.delay.result"),
                                      {{QStringLiteral("delay"), m_view.delay}})
                            : t->text(QStringLiteral("pages.proxies.delay.testing"));
    // The hidden and loading looks have no accessible name.
    default:
        return {};
    }
}

void ActiveProxyDelayModel::tap()
{
    launchDetached(tapped());
}

QCoro::Task<void> ActiveProxyDelayModel::tapped()
{
    if (!m_container)
        co_return;
    const auto active = m_container->read(activeProxyNotifierProvider);
    // The look and the group are copied before any await, because m_view can change while the
    // switch runs.
    const bool offer = m_view.look == DelayIndicatorLook::offer;
    const QString groupTag = m_view.groupTag;
    std::exception_ptr failure;
    try {
        if (offer)
            co_await active->switchToLowest(groupTag);
        else
            active->urlTest();
    } catch (...) {
        // Errors from either action are logged and not rethrown, so the detached coroutine ends
        // normally.
        failure = std::current_exception();
    }
    if (failure)
        loggy().error((offer ? QStringLiteral("Error during switch to lowest: ") : QStringLiteral("Error during URL test: ")) +
                      errorText(failure));
}

void ActiveProxyDelayModel::longPress()
{
    launchDetached(longPressed());
}

QCoro::Task<void> ActiveProxyDelayModel::longPressed()
{
    // The look is read when the press is handled; in the offer and dead looks the press does
    // nothing.
    if (!m_container || m_view.look == DelayIndicatorLook::offer || m_view.look == DelayIndicatorLook::dead)
        co_return;
    const auto active = m_container->read(activeProxyNotifierProvider);
    co_await active->uploadTest();
}

} // namespace wendrake
