#pragma once

// The desktop interface with the managed life cycle the facade drives:
// options, start, stop, restart, hot reload and the program's exit. A start
// whose options need the elevated service (TUN without administrator rights,
// or the connection chose the service) brings the service up through the core
// library, attaches to it with its secret and watches it; any other start runs
// on the engine, or on the library without one.

#include "quorvelcore/admin_bg/admin_bg_service.h"
#include "quorvelcore/admin_bg/service_watchdog.h"
#include "quorvelcore/desktop/core_interface_desktop.h"

#include <optional>

namespace wendrake {

class CoreInterfaceDesktopTun : public CoreInterfaceDesktop {
    Q_OBJECT
public:
    struct ServiceSettings {
        AdminBgServicePlace place = AdminBgServicePlace::standard();
        QString tool = commandLineTool();
        // A tool still running then: the service's core may still run. Kept under the facade's
        // 12 s stop wait, which reports a stop as done when it runs out, so the timeout is seen.
        std::chrono::milliseconds toolLimit{10'000};
        // The administrator prompt is part of it.
        std::chrono::milliseconds ensureLimit{180'000};
        // Restart and Reload through the service.
        std::chrono::milliseconds configurationLimit{120'000};
        ServiceWatchdog::Timing watchdog;
        StartHandshakeLimits handshake = StartHandshakeLimits::defaults();
    };

    CoreInterfaceDesktopTun();
    CoreInterfaceDesktopTun(Endpoints endpoints, ServiceSettings service);
    ~CoreInterfaceDesktopTun() override;

    QCoro::Task<QString> setup(Directories directories, bool debug) override;
    QCoro::Task<void> setOptions(SingboxConfigOption options) override;
    Reply<qcore::NeedAdminBgServiceResponse> needAdminBgService(qcore::AdminPreference adminPreference,
                                                                QString serviceMode, QString settingsJson) override;
    QCoro::Task<void> startManaged(StartRequestArgs args) override;
    // Clean-up steps log their failures; a service tool that did not finish
    // within its limit is reported: stopped with that text, CoreTimeoutError.
    QCoro::Task<bool> stop() override;
    QCoro::Task<std::optional<bool>> restartManaged(StartRequestArgs args) override;
    QCoro::Task<std::optional<bool>> reloadManaged(StartRequestArgs args) override;
    QCoro::Task<void> shutdown() override;
    QCoro::Task<void> dispose() override;

    // Set by the connection before a start: the start goes through the
    // service, and who decides while the service comes up. Every stop clears both.
    void setUseAdminBgService(bool use) { m_useAdminBgService = use; }
    void setConfirmAdminBgStart(ConfirmAdminBgStart confirm) { m_confirmAdminBgStart = std::move(confirm); }

    bool serviceAttached() const { return m_attached; }
    bool serviceProxySet() const { return m_serviceProxy.isSet(); }
    bool watchdogRunning() const { return m_watchdog.isRunning(); }

protected:
    void onCoreProcessExited(const QString &text) override;

private:
    QCoro::Task<bool> isPrivileged();
    QCoro::Task<std::shared_ptr<const CoreClient>> engineWith(SingboxConfigOption options);
    QCoro::Task<void> startOn(std::shared_ptr<const CoreClient> client, StartRequestArgs args);
    QCoro::Task<void> ensureAndAttach(StartRequestArgs args, ConfirmAdminBgStart confirm);
    QCoro::Task<void> abandonVpnStart(QString text);
    QCoro::Task<bool> sendConfiguration(StartRequestArgs args, bool restart);
    QCoro::Task<void> serviceLost(QString text, bool stopEngine);
    // Detaches: the service's client goes, the foreground client runs the connection again.
    std::optional<AdminBgServiceLink> detach();
    void followStatus(const CoreStatus &status);

    ServiceSettings m_service;
    QString m_workingDir;
    std::optional<SingboxConfigOption> m_applied;
    std::optional<AdminBgServiceLink> m_link;
    bool m_attached = false;
    ServiceSystemProxy m_serviceProxy;
    std::optional<bool> m_privileged;
    bool m_useAdminBgService = false;
    ConfirmAdminBgStart m_confirmAdminBgStart;
    ServiceWatchdog m_watchdog;
};

} // namespace wendrake
