#pragma once

#include "core/provider/provider.h"
#include "features/tray/notifier/tray_icon.h"
#include "features/tray/notifier/tray_model.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace wendrake {

class ConnectionStatus;

// Sends the taskbar badge to the launcher on "com.quorvel.app/desktop_status"; never fails.
class DesktopStatusBadge {
public:
    static void setStatus(DesktopBadgeStatus status);
};

// The tray icon, its tooltip and context menu and the taskbar badge, following the connection
// status, the language and the service mode. Each refresh calls the desktop only for what changed;
// what failed to be set is forgotten, so the next refresh sets it again.
class SystemTrayNotifier : public Notifier {
    Q_OBJECT
public:
    SystemTrayNotifier(ProviderContainer *container, std::unique_ptr<TrayIcon> tray);
    ~SystemTrayNotifier() override;

    // Starts following its inputs (once) and refreshes.
    void build();
    void refresh();
    // The last refresh's failure, none after a good one.
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<void> menuItemClicked(QString key);
    void iconClicked();
    // The icon off the desktop, for the exit.
    void destroyTray();

    TrayIcon &tray() const { return *m_tray; }

private:
    ConnectionStatus status() const;

    QPointer<ProviderContainer> m_container;
    std::unique_ptr<TrayIcon> m_tray;
    bool m_listening = false;
    std::optional<DesktopBadgeStatus> m_badge;
    std::optional<QString> m_iconPath;
    std::optional<QString> m_toolTip;
    std::optional<QString> m_menuFingerprint;
    std::optional<QString> m_error;
    Subscription m_connection;
    Subscription m_serviceMode;
    Subscription m_delay;
    QMetaObject::Connection m_connectionState;
};

// Kept alive from the start-up's tray step on.
extern const Provider<std::shared_ptr<SystemTrayNotifier>> systemTrayNotifierProvider;

// The URL-test delay of the active outbound while connected; 0 without one. Until the proxies'
// active-outbound notifier provides it, always 0.
extern const Provider<int> activeOutboundDelayProvider;

} // namespace wendrake
