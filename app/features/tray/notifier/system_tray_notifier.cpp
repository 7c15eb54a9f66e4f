/*
 * Keeps the desktop tray and the taskbar badge in line with the connection. build subscribes once
 * to the connection notifier, the service mode and the language, and each of these calls refresh.
 * refresh derives the status, badge, icon, tooltip and menu, and pushes each to the TrayIcon only
 * when it differs from the cached value. A failed push clears that cache and stores the error, so
 * the next refresh tries it again. Clicks go to the window notifier, the connection toggle or
 * named navigation.
 */
#include "features/tray/notifier/system_tray_notifier.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/logger/logger.h"
#include "core/platform/launcher_channels.h"
#include "core/router/named_navigation.h"
#include "core/router/root_nav_key.h"
#include "core/theme/platform_brightness.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/settings/data/config_options.h"
#include "features/window/notifier/window_notifier.h"

namespace wendrake {

namespace {

Logger &trayLog()
{
    return appLogger(QStringLiteral("SystemTrayNotifier"));
}

std::shared_ptr<WindowNotifier> trayWindow(ProviderContainer *container)
{
    // A missing container or a window notifier still loading gives null, so clicks then do
    // nothing.
    if (!container)
        return nullptr;
    const AsyncValue<WindowNotifierHandle> state = container->read(windowNotifierProvider);
    return state.value() ? state.value()->notifier : nullptr;
}

} // namespace

void DesktopStatusBadge::setStatus(DesktopBadgeStatus status)
{
    try {
        const QVariantMap arguments{{QStringLiteral("status"), badgeName(status)}};
        launcherChannels().invoke(QString::fromLatin1(kDesktopStatusChannel), QStringLiteral("setStatus"), arguments);
    } catch (...) {
        // The badge is decoration: whatever the other side does stays there.
    }
}

SystemTrayNotifier::SystemTrayNotifier(ProviderContainer *container, std::unique_ptr<TrayIcon> tray)
    : m_container(container), m_tray(std::move(tray))
{
    connect(m_tray.get(), &TrayIcon::leftClicked, this, &SystemTrayNotifier::iconClicked);
    // Menu clicks run as detached coroutines, because toggling the connection and exiting are
    // awaited.
    connect(m_tray.get(), &TrayIcon::itemClicked, this,
            [this](const QString &key) { launchDetached(menuItemClicked(key)); });
}

SystemTrayNotifier::~SystemTrayNotifier()
{
    // Only this link is kept by handle; it is cut at the start of destruction, before m_tray and
    // the caches are destroyed.
    disconnect(m_connectionState);
}

void SystemTrayNotifier::build()
{
    // m_listening lets the subscriptions happen only once, however often build runs; the refresh
    // below runs on every call.
    if (!m_listening && m_container) {
        m_listening = true;
        // The inputs the refresh follows: the connection status, the language and the service mode.
        m_connection = m_container->listen(connectionNotifierProvider, [](const auto &, const auto &) {});
        m_connectionState = connect(m_container->read(connectionNotifierProvider).get(), &Notifier::stateChanged, this,
                                    &SystemTrayNotifier::refresh);
        m_serviceMode = m_container->listen(ConfigOptions::serviceMode, [](const auto &, const auto &) {});
        connect(m_container->read(ConfigOptions::serviceMode).get(), &Notifier::stateChanged, this,
                &SystemTrayNotifier::refresh);
        connect(L10n::instance(), &L10n::changed, this, &SystemTrayNotifier::refresh);
    }
    refresh();
}

ConnectionStatus SystemTrayNotifier::status() const
{
    if (!m_container)
        return ConnectionStatus::disconnected();
    const auto &state = m_container->read(connectionNotifierProvider)->state();
    // Still loading or failed: as disconnected.
    if (state.isLoading() || state.hasError() || !state.value())
        return ConnectionStatus::disconnected();
    return *state.value();
}

void SystemTrayNotifier::refresh()
{
    // After destroyTray, the tray reports itself destroyed and refreshes stop touching it.
    if (!m_container || m_tray->isDestroyed())
        return;
    const ConnectionStatus current = status();
    const bool connected = current.is<ConnectionStatus::Connected>();
    // The active outbound's delay is followed only while connected.
    if (connected && !m_delay.active())
        m_delay = m_container->listen(activeOutboundDelayProvider, [this](const auto &, const auto &) { refresh(); });
    else if (!connected)
        m_delay = {};
    // The delay is 0 whenever the status is not connected.
    const int delay = connected ? m_container->read(activeOutboundDelayProvider) : 0;
    const DesktopBadgeStatus badge = badgeOf(current);
    // m_badge starts empty, so the first refresh always sends the badge; after that it is sent
    // only on change.
    if (badge != m_badge) {
        m_badge = badge;
        DesktopStatusBadge::setStatus(badge);
    }
    const Translations &t = L10n::instance()->translations();
    try {
        const QString icon = trayIconPath(badge, current, PlatformBrightness::instance().dark());
        if (icon != m_iconPath) {
            m_iconPath = icon;
            try {
                m_tray->setIcon(icon);
            } catch (...) {
                // Clearing the cache before rethrowing makes the next refresh set the icon again;
                // the rethrow also skips the tooltip and menu for this round.
                m_iconPath.reset();
                throw;
            }
        }
        const QString tip = trayTooltip(current, badge, delay, t);
        if (tip != m_toolTip) {
            m_toolTip = tip;
            try {
                m_tray->setToolTip(tip);
            } catch (...) {
                m_toolTip.reset();
                throw;
            }
        }
        const std::vector<TrayMenuItem> menu = trayMenu(current, t);
        // The menu is compared by its fingerprint string, not item by item.
        const QString fingerprint = menuFingerprint(menu);
        if (fingerprint != m_menuFingerprint) {
            m_menuFingerprint = fingerprint;
            try {
                m_tray->setContextMenu(menu);
            } catch (...) {
                m_menuFingerprint.reset();
                throw;
            }
        }
        // Reached only when every push succeeded, or when none was needed.
        m_error.reset();
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        trayLog().error(QStringLiteral("refreshing the tray failed"), m_error);
    }
    // Emitted after every refresh, failed or not, so readers of error see the latest outcome.
    emit stateChanged();
}

void SystemTrayNotifier::iconClicked()
{
    if (const auto window = trayWindow(m_container))
        window->showOrHide();
}

QCoro::Task<void> SystemTrayNotifier::menuItemClicked(QString key)
{
    // A guarded pointer, since the awaits below can outlive the container.
    const QPointer<ProviderContainer> container = m_container;
    if (!container)
        co_return;
    if (key == QLatin1String("connection")) {
        const std::shared_ptr<ConnectionNotifier> connection = container->read(connectionNotifierProvider);
        co_await connection->toggleConnection();
    } else if (key == QLatin1String("quit")) {
        if (const auto window = trayWindow(container))
            co_await window->exit();
    } else if (key == QLatin1String("settings") || key == QLatin1String("location")) {
        if (const auto window = trayWindow(container))
            window->show(true);
        if (container && rootNavKey().hasCurrentContext()) {
            const NamedNavigation navigate = container->read(namedNavigationProvider);
            if (navigate)
                navigate(key == QLatin1String("settings") ? QStringLiteral("settings") : QStringLiteral("proxies"));
        }
    }
}

void SystemTrayNotifier::destroyTray()
{
    m_tray->destroy();
}

const Provider<std::shared_ptr<SystemTrayNotifier>> systemTrayNotifierProvider(
    QStringLiteral("systemTrayNotifierProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // The notifier is built once and kept alive; build starts the subscriptions and the first
        // refresh.
        auto notifier = makeNotifier<SystemTrayNotifier>(&ref.container(), std::make_unique<TrayIcon>());
        notifier->build();
        return notifier;
    });

const Provider<int> activeOutboundDelayProvider(
    QStringLiteral("activeOutboundDelayProvider"), Lifetime::autoDispose, [](Ref &ref) {
        const auto &active = ref.watch(activeProxyNotifierProvider)->state();
        // The value is 0 while the active proxy notifier has no value.
        return active.value() ? int(active.value()->urltestdelay()) : 0;
    });

} // namespace wendrake
