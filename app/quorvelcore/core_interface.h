#pragma once

// One way of reaching the outside core: its two gRPC clients, its managed
// status, the operations the facade needs, and the start handshake that the
// implementations share.
//
//   fgClient()  the in-process library's client (Parse, FetchUrl, LAN address,
//               the elevated-service question, options for the library core)
//   bgClient()  the client of whatever runs the connection (library, engine or
//               elevated service): status, logs, groups, statistics, tests,
//               selection, hot reload
//
// Both throw CoreNotInitializedError before set-up assigned them. They return
// shared pointers: keep one in a named local across a co_await, since the
// interface may replace its clients meanwhile.
//
// The managed status is a value with a change signal: a listener reads
// managedStatus() and then follows managedStatusChanged (it starts stopped).

#include "core/directories/app_directories.h"
#include "quorvelcore/core_clients.h"
#include "singbox/model/core_status.h"
#include "singbox/model/singbox_config_option.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace wendrake {

// A client was read before set-up assigned it.
class CoreNotInitializedError : public std::logic_error {
public:
    CoreNotInitializedError();
};

// The core, or the way to it, is not in a state that allows the step; the text
// is what the user sees inside the connection failure.
class CoreStateError : public std::runtime_error {
public:
    explicit CoreStateError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A wait for the core ran past its limit.
class CoreTimeoutError : public std::runtime_error {
public:
    explicit CoreTimeoutError(const QString &message);
};

// The user refused the administrator prompt for the elevated service, or gave
// up waiting for it. Recognised by its type.
class AdminPermissionRefused : public std::runtime_error {
public:
    AdminPermissionRefused();
    static constexpr const char *text = "Administrator permission was not given, so VPN mode could not connect.";
};

// Accepts EMPTY and ALREADY_STARTED (and ALREADY_STOPPED with allowStopped);
// anything else throws CoreStateError("<MESSAGE_TYPE>: <message>").
void checkCoreInfoResponse(const qcore::CoreInfoResponse &response, bool allowStopped = false);

// What a start sends to the core.
struct StartRequestArgs {
    QString configPath;
    QString configName;
    bool disableMemoryLimit = false;
};

class CoreInterface : public QObject {
    Q_OBJECT
public:
    explicit CoreInterface(QObject *parent = nullptr);
    ~CoreInterface() override;
    CoreInterface(const CoreInterface &) = delete;
    CoreInterface &operator=(const CoreInterface &) = delete;

    std::shared_ptr<const CoreClient> fgClient() const;
    std::shared_ptr<const CoreClient> bgClient() const;
    // True once bgClient was assigned; never throws.
    bool isInitialized() const { return bool(m_bgClient); }
    // True when fgClient and bgClient are the same object.
    bool isSingleChannel() const { return m_fgClient && m_fgClient == m_bgClient; }

    // The latest status reported about the way the core runs; a plain stopped at first.
    const CoreStatus &managedStatus() const { return m_managedStatus; }

    // Error text, empty on success; afterwards both clients are assigned.
    virtual QCoro::Task<QString> setup(Directories directories, bool debug) = 0;
    // Completes once the core confirmed the start; throws on any failure
    // (AdminPermissionRefused included). Options must have been set before.
    virtual QCoro::Task<void> startManaged(StartRequestArgs args) = 0;
    // Reports stopping, then stopped; bgClient becomes fgClient again.
    virtual QCoro::Task<bool> stop() = 0;
    // None when the elevated service is not in use; true when it restarted the
    // core; false when the service is in use but cannot be asked.
    virtual QCoro::Task<std::optional<bool>> restartManaged(StartRequestArgs args) = 0;
    // None when the elevated service is not in use; true when it reloaded;
    // false when it could not (the facade then restarts).
    virtual QCoro::Task<std::optional<bool>> reloadManaged(StartRequestArgs args) = 0;
    // Throws CoreStateError when the core refuses them, GrpcError on call errors.
    virtual QCoro::Task<void> setOptions(SingboxConfigOption options) = 0;
    virtual Reply<qcore::NeedAdminBgServiceResponse> needAdminBgService(qcore::AdminPreference adminPreference,
                                                                        QString serviceMode, QString settingsJson) = 0;
    // The program's exit: service proxy restored, engine stopped, leftovers cleared.
    virtual QCoro::Task<void> shutdown() = 0;
    // Releases channels and timers; no signal follows.
    virtual QCoro::Task<void> dispose() = 0;

signals:
    // Every report, also one equal to the previous.
    void managedStatusChanged(const wendrake::CoreStatus &status);
    // One per replacement of bgClient.
    void clientChanges();
    // One per unexpected exit of the engine process.
    void coreCrashes();

protected:
    // Makes `client` the foreground client; the background client follows when
    // it was unset or the same object. No clientChanges event.
    void assignForegroundClient(std::shared_ptr<const CoreClient> client);
    // Replaces bgClient and announces it on clientChanges when it differs.
    void assignBackgroundClient(std::shared_ptr<const CoreClient> client);
    void setManagedStatus(CoreStatus status);

private:
    std::shared_ptr<const CoreClient> m_fgClient;
    std::shared_ptr<const CoreClient> m_bgClient;
    CoreStatus m_managedStatus = CoreStatus::stopped();
};

// Time limits of the start handshake; tests shorten them.
struct StartHandshakeLimits {
    std::chrono::milliseconds retryInterval{150}; // between Starts while the old instance stops
    std::chrono::milliseconds retryWindow{10'000};
    std::chrono::milliseconds confirmWithin{120'000}; // also bounds each Start call

    static const StartHandshakeLimits &defaults();
};

// Sends Start until the reply is not INSTANCE_NOT_STOPPED or the retry window
// passed; gives the last reply. A failed call throws GrpcError.
QCoro::Task<qcore::CoreInfoResponse> startOnceStopped(CoreClient client, qcore::StartRequest request,
                                                      StartHandshakeLimits limits);
QCoro::Task<qcore::CoreInfoResponse> startOnceStopped(CoreClient client, qcore::StartRequest request);

// Subscribes to the state stream, starts, and gives the reply that decides:
// the Start reply when it is not EMPTY, else the state report that confirms
// (STARTED, WAITING, NO_AVAILABLE_PROXIES) or ends (STOPPED after STARTING; an
// EMPTY one becomes INSTANCE_NOT_STARTED "the core stopped while it started").
// A STOPPED that carries the core's own message and is a fresh report after
// the accepted Start also ends it, without waiting for the limit. Throws
// GrpcError when the state stream fails first, CoreTimeoutError after the limit.
QCoro::Task<qcore::CoreInfoResponse> startAndConfirm(CoreClient client, qcore::StartRequest request,
                                                     StartHandshakeLimits limits);
QCoro::Task<qcore::CoreInfoResponse> startAndConfirm(CoreClient client, qcore::StartRequest request);

qcore::StartRequest makeStartRequest(const StartRequestArgs &args);

} // namespace wendrake
