#include "features/settings/notifier/config_option_notifier.h"

#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"

#include <QCoro/QCoroSignal>

namespace wendrake {

ConfigOptionNotifier::ConfigOptionNotifier(ProviderContainer &container) : m_container(&container)
{
    m_held.setSingleShot(true);
    connect(&m_held, &QTimer::timeout, this, [this] {
        if (m_container)
            consider(m_container->read(ConfigOptions::singboxConfigOptions));
    });
    m_options = container.listen(ConfigOptions::singboxConfigOptions,
                                 [this](const auto &previous, const auto &next) {
                                     if (!previous || !(*previous == next))
                                         consider(next);
                                 });
}

void ConfigOptionNotifier::consider(const SingboxConfigOption &next)
{
    if (!m_container || !m_container->read(serviceRunningProvider))
        return;
    const auto repository = m_container->read(connectionRepositoryProvider);
    const auto &applied = repository->lastAppliedOptions();
    if (applied && *applied == next)
        return;
    // At most one apply per window; a change inside it is held, not lost, and the options as they
    // are when the window ends are applied then.
    if (m_lastApply.isValid() && m_lastApply.elapsed() < kApplyWindow.count()) {
        if (!m_held.isActive())
            m_held.start(kApplyWindow - std::chrono::milliseconds(m_lastApply.elapsed()));
        return;
    }
    m_lastApply.start();
    const bool sameMode = applied && applied->enableTun == next.enableTun && applied->routerMode == next.routerMode;
    const auto notifier = m_container->read(connectionNotifierProvider);
    if (sameMode) {
        const auto active = m_container->read(activeProfileProvider);
        notifier->reconnect(active.value() ? *active.value() : std::nullopt);
        return;
    }
    loggy().info(QStringLiteral("tun or router mode changed, reconnecting"));
    restart(m_container);
}

QCoro::Task<void> ConfigOptionNotifier::restart(QPointer<ProviderContainer> container)
{
    const auto notifier = container->read(connectionNotifierProvider);
    co_await notifier->toggleConnection();
    // A failed stop ends in the error state, from which the next toggle connects as well.
    const auto stopped = [&notifier] {
        const auto &state = notifier->state();
        return !state.isLoading() &&
               (state.hasError() || (state.value() && state.value()->is<ConnectionStatus::Disconnected>()));
    };
    while (!stopped())
        co_await qCoro(notifier.get(), &Notifier::stateChanged);
    if (container)
        co_await notifier->toggleConnection();
}

const Provider<std::shared_ptr<ConfigOptionNotifier>> configOptionNotifierProvider(
    QStringLiteral("configOptionNotifierProvider"), Lifetime::autoDispose,
    [](Ref &ref) { return makeNotifier<ConfigOptionNotifier>(ref.container()); });

} // namespace wendrake
