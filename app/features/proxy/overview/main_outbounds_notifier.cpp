/*
 * Follows the repository's active proxy stream while the service runs and publishes each list as
 * state. It rebuilds the subscription whenever the running state changes or the core restarts.
 * Callbacks carry the generation of their subscription and are dropped once a rebuild has moved
 * on. Each list also feeds the haptic cue, which plays only when the active outbound switches
 * between answering and not answering.
 */
#include "features/proxy/overview/main_outbounds_notifier.h"

#include "core/haptic/haptic_service.h"
#include "core/utils/free_off_loop.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/overview/proxies_overview_notifier.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/facade/core_restart_signal.h"
#include "quorvelcore/group_recycler.h"

namespace wendrake {

using namespace std::chrono_literals;

qcore::OutboundInfo activeOutboundOf(const qcore::OutboundGroupList &list, ChainStatus chainStatus)
{
    // Only extraSecurity prefers the hop; other statuses take the first outbound, and an empty
    // list gives a default outbound with delay 0.
    if (chainStatus == ChainStatus::extraSecurity && list.has_chainhop())
        return list.chainhop();
    if (list.items_size() > 0 && list.items(0).items_size() > 0)
        return list.items(0).items(0);
    return {};
}

MainOutboundsNotifier::MainOutboundsNotifier(ProviderContainer &container)
    : StreamFollowingNotifier(container), m_state(State::data(qcore::OutboundGroupList()))
{
    rebuildOn(serviceRunningProvider);
    rebuildOn(coreRestartSignalProvider);
    rebuild();
}

void MainOutboundsNotifier::rebuild()
{
    if (!m_container)
        return;
    const bool running = m_container->read(serviceRunningProvider);
    // m_lastRunning starts empty, so the first rebuild always counts as a change; a change also
    // forgets the connected flag, so the next answer plays its cue.
    if (m_lastRunning != running) {
        m_lastRunning = running;
        m_connected = false;
        resetRetry();
    }
    // Ending the old subscription yields the generation that the new callbacks compare against.
    const quint64 generation = endSubscription();
    if (!running) {
        setState(State::data(qcore::OutboundGroupList()));
        return;
    }
    m_events = 0;
    // A list already shown stays visible, marked as loading, until the first event arrives.
    if (m_state.hasValue())
        setState(m_state.asLoading());
    const auto repository = m_container->read(proxyRepositoryProvider);
    QPointer<MainOutboundsNotifier> self(this);
    StreamSink<ProxyGroupListResult> sink;
    sink.onValue = [self, generation](ProxyGroupListResult result) {
        if (!self || !self->current(generation) || !result)
            return;
        self->onList(std::move(*result));
    };
    // A stream that ends on its own is retried later; one ended by a rebuild is ignored through
    // the generation check.
    sink.onDone = [self, generation] {
        if (self && self->current(generation))
            self->retryLater(loggy(), QStringLiteral("active proxy stream ended"));
    };
    m_subscription = repository->watchActiveProxies().listen(std::move(sink));
}

void MainOutboundsNotifier::onList(qcore::OutboundGroupList list)
{
    // The first event is the list the core service kept from before.
    if (++m_events >= 2)
        resetRetry();
    const ChainStatus chain = m_container ? m_container->read(ConfigOptions::chainStatus)->state() : ChainStatus::off;
    // The delay is read before the list moves into the state.
    const int delay = activeOutboundOf(list, chain).urltestdelay();
    setState(State::data(std::move(list)));
    handleConnectionHaptic(delay);
}

void MainOutboundsNotifier::handleConnectionHaptic(int delay)
{
    // Delays from 1 to 64999 count as answering; 0, negative values and 65000 or more do not.
    const bool connected = delay >= 1 && delay < 65000;
    if (connected == m_connected || !m_container)
        return;
    m_connected = connected;
    const auto haptic = m_container->read(hapticServiceProvider);
    if (!haptic)
        return;
    if (connected) {
        haptic->heavyImpact();
        return;
    }
    haptic->mediumImpact();
    // Losing the answer plays a medium cue, then a heavy one 150 ms later. The lambda holds the
    // service, and the timer skips the cue if that object is destroyed first.
    QTimer::singleShot(150ms, haptic.get(), [haptic] { haptic->heavyImpact(); });
}

void MainOutboundsNotifier::setState(State state)
{
    // stateChanged is emitted before the old list is let go; a list that bigToFree accepts is
    // released through freeOffLoop.
    State before = std::exchange(m_state, std::move(state));
    emit stateChanged();
    if (before.value() && bigToFree(*before.value()))
        freeOffLoop(std::move(before));
}

const Provider<std::shared_ptr<MainOutboundsNotifier>> mainOutboundsNotifierProvider(
    QStringLiteral("mainOutboundsNotifierProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return makeNotifier<MainOutboundsNotifier>(ref.container()); });

} // namespace wendrake
