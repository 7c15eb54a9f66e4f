/*
 * Desktop core interface that starts the VPN either through a locally started engine or, when TUN
 * is wanted without privileges, through the elevated background service. startManaged always stops
 * first, then chooses a path; the service path ensures the service, reads its secret, keeps an
 * AdminBgServiceLink in m_link, sets m_attached and routes background calls to the service's core
 * client. detach undoes that and hands the link back, so the channel lives on until the service's
 * engine has been stopped. Most coroutines hold a QPointer to this object and return early once it
 * is gone after an await. The watchdog runs only while started and attached, and its loss signal
 * or an engine exit leads to a stopped status.
 */
#include "quorvelcore/admin_bg/core_interface_desktop_tun.h"

#include "core/logger/logger.h"
#include "core/utils/error_text.h"
#include "quorvelcore/desktop/vpn_configuration_snapshot.h"

#include <QCoreApplication>
#include <QPointer>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

constexpr auto kSmallCallLimit = 5s;

// The options travel as one JSON text in every settings and service request.
std::string settingsJson(const SingboxConfigOption &options)
{
    return options.toJson().dump();
}

// What the ensure step and the service's Restart and Reload share.
template <typename Request>
void fillServiceRequest(Request &request, const VpnConfigurationSnapshot &snapshot, const StartRequestArgs &args,
                        const SingboxConfigOption &options)
{
    // Shared by the ensure request and Restart/Reload: every snapshot resource is copied by name,
    // and proxyonly is the inverse of enableTun.
    request.set_configcontent(snapshot.configContent);
    auto &resources = *request.mutable_resources();
    for (const auto &[name, bytes] : snapshot.resources)
        resources[name] = bytes.toStdString();
    request.set_configname(args.configName.toStdString());
    request.set_settingsjson(settingsJson(options));
    request.set_disablememorylimit(args.disableMemoryLimit);
    request.set_ownerpid(int(QCoreApplication::applicationPid()));
    request.set_proxyonly(!options.enableTun);
}

// A failed call throws GrpcError; a reply that arrives is handed to checkCoreInfoResponse.
QCoro::Task<void> changeSettings(const CoreClient &client, std::string json)
{
    qcore::ChangeQuorvelSettingsRequest request;
    request.set_quorvelsettingsjson(std::move(json));
    const CallResult<qcore::CoreInfoResponse> reply = co_await client.changeQuorvelSettings(request);
    if (!reply)
        throw GrpcError(reply.error());
    checkCoreInfoResponse(*reply);
}

} // namespace

// Delegates with default endpoints and service settings.
CoreInterfaceDesktopTun::CoreInterfaceDesktopTun() : CoreInterfaceDesktopTun(Endpoints{}, ServiceSettings{})
{
}

CoreInterfaceDesktopTun::CoreInterfaceDesktopTun(Endpoints endpoints, ServiceSettings service)
    : CoreInterfaceDesktop(std::move(endpoints)), m_service(std::move(service)), m_watchdog(m_service.watchdog)
{
    // Every managed status change passes through followStatus, which starts or stops the watchdog.
    connect(this, &CoreInterface::managedStatusChanged, this, &CoreInterfaceDesktopTun::followStatus);
    connect(&m_watchdog, &ServiceWatchdog::lost, this,
            [this](const QString &text, bool stopEngine) { serviceLost(text, stopEngine); });
}

CoreInterfaceDesktopTun::~CoreInterfaceDesktopTun() = default;

QCoro::Task<QString> CoreInterfaceDesktopTun::setup(Directories directories, bool debug)
{
    QPointer self(this);
    // The directory is taken before the await and kept only when the base setup returns an empty
    // result and this object still exists; ensureAndAttach and sendConfiguration refuse to run
    // without it.
    const QString workingDir = directories.workingDir.absolutePath();
    auto settingUp = CoreInterfaceDesktop::setup(directories, debug);
    const QString result = co_await settingUp;
    if (self && result.isEmpty())
        m_workingDir = workingDir;
    co_return result;
}

QCoro::Task<bool> CoreInterfaceDesktopTun::isPrivileged()
{
    // Only a successful answer is cached; a failed call or a destroyed object returns false
    // without caching, so the next call asks again.
    if (m_privileged)
        co_return *m_privileged;
    QPointer self(this);
    const auto library = fgClient();
    const qcommon::Empty empty;
    CallOptions limit;
    limit.timeout = kSmallCallLimit;
    const auto reply = co_await library->isAdmin(empty, limit);
    if (!self)
        co_return false;
    if (!reply) {
        log().warning(QStringLiteral("core IsAdmin failed, assuming unprivileged: ") +
                      QString::fromUtf8(GrpcError(reply.error()).what()));
        co_return false;
    }
    log().debug(QStringLiteral("core IsAdmin: %1").arg(reply->isadmin() ? "true" : "false"));
    m_privileged = reply->isadmin();
    co_return *m_privileged;
}

QCoro::Task<void> CoreInterfaceDesktopTun::setOptions(SingboxConfigOption options)
{
    QPointer self(this);
    // m_applied keeps the options as given; only the copy sent here may lose TUN.
    m_applied = options;
    SingboxConfigOption inProcess = options;
    bool serviceCarriesTun = m_useAdminBgService;
    // Example: enableTun true, service not forced, process unprivileged: the service will carry
    // TUN, so the library and engine get enableTun false.
    if (!serviceCarriesTun && options.enableTun) {
        const bool privileged = co_await isPrivileged();
        serviceCarriesTun = !privileged;
    }
    if (!self)
        co_return;
    if (serviceCarriesTun)
        inProcess.enableTun = false;
    const std::string json = settingsJson(inProcess);
    const auto library = fgClient();
    auto pending1 = changeSettings(*library, json);
    co_await pending1;
    if (!self)
        co_return;
    // A running engine gets the same settings unless the service is attached.
    if (const auto engine = engineClient(); engine && !m_attached) {
        auto pending2 = changeSettings(*engine, json);
        co_await pending2;
    }
}

Reply<qcore::NeedAdminBgServiceResponse> CoreInterfaceDesktopTun::needAdminBgService(
    qcore::AdminPreference adminPreference, QString serviceMode, QString settingsJson)
{
    qcore::NeedAdminBgServiceRequest request;
    request.set_servicemode(serviceMode.toStdString());
    request.set_quorvelsettingsjson(settingsJson.toStdString());
    request.set_adminpreference(adminPreference);
    // This request always says no privilege error is remembered.
    request.set_privilegeerrorremembered(false);
    const auto library = fgClient();
    return library->needAdminBgService(request);
}

QCoro::Task<std::shared_ptr<const CoreClient>> CoreInterfaceDesktopTun::engineWith(SingboxConfigOption options)
{
    QPointer self(this);
    auto starting = startEngine();
    // startEngine may yield no client; the library client then takes the options, TUN included.
    std::shared_ptr<const CoreClient> client = co_await starting;
    if (!self)
        throw CoreStateError(QStringLiteral("the core interface went away"));
    if (!client)
        client = fgClient();
    auto pending3 = changeSettings(*client, settingsJson(options));
    co_await pending3;
    co_return client;
}

QCoro::Task<void> CoreInterfaceDesktopTun::startOn(std::shared_ptr<const CoreClient> client, StartRequestArgs args)
{
    // The background client is switched to this client before Start is sent.
    assignBackgroundClient(client);
    const qcore::StartRequest request = makeStartRequest(args);
    auto confirming = startAndConfirm(*client, request, m_service.handshake);
    const qcore::CoreInfoResponse decided = co_await confirming;
    checkCoreInfoResponse(decided);
}

QCoro::Task<void> CoreInterfaceDesktopTun::startManaged(StartRequestArgs args)
{
    if (!m_applied)
        throw CoreStateError(QStringLiteral("Apply connection options before starting the core."));
    QPointer self(this);
    // Both are read before stop, because stop clears m_useAdminBgService and
    // m_confirmAdminBgStart.
    const bool use = m_useAdminBgService;
    const ConfirmAdminBgStart confirm = m_confirmAdminBgStart;
    // A stop that times out does not block the new start; any other stop error propagates.
    try {
        auto pending4 = stop();
        co_await pending4;
    } catch (const CoreTimeoutError &error) {
        // the service gets a new configuration below, or keeps running what it had
        log().warning(QStringLiteral("the stop before a start did not finish: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    // Puts back the flag that stop cleared.
    m_useAdminBgService = use;
    const SingboxConfigOption options = *m_applied;

    std::exception_ptr failure;
    // Neither service nor TUN: the local engine starts without a privilege check or a starting
    // status. Otherwise privileged runs the local engine and unprivileged goes through the
    // service.
    if (use || options.enableTun) {
        const bool privileged = co_await isPrivileged();
        if (!self)
            co_return;
        setManagedStatus(CoreStatus::starting());
        if (privileged) {
            try {
                auto engine = engineWith(options);
                const auto client = co_await engine;
                auto starting = startOn(client, args);
                co_await starting;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // A local failure only sets stopped with its text; the service path below goes
                // through abandonVpnStart, which also restores the proxy and stops the service's
                // engine.
                if (self)
                    setManagedStatus(CoreStatus::stopped(std::nullopt, errorText(failure)));
                std::rethrow_exception(failure);
            }
        } else {
            try {
                auto attaching = ensureAndAttach(args, confirm);
                co_await attaching;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (self) {
                    auto abandoning = abandonVpnStart(errorText(failure));
                    co_await abandoning;
                }
                std::rethrow_exception(failure);
            }
        }
    } else {
        auto engine = engineWith(options);
        const auto client = co_await engine;
        auto starting = startOn(client, args);
        co_await starting;
    }
    if (self)
        setManagedStatus(CoreStatus::started());
}

QCoro::Task<void> CoreInterfaceDesktopTun::ensureAndAttach(StartRequestArgs args, ConfirmAdminBgStart confirm)
{
    if (m_workingDir.isEmpty())
        throw CoreStateError(QStringLiteral("Set up the core before starting VPN mode."));
    QPointer self(this);
    const SingboxConfigOption options = *m_applied;
    // The configuration is snapshotted against the working directory that setup recorded.
    auto snapshotting = snapshotVpnConfiguration(args.configPath, m_workingDir);
    const VpnConfigurationSnapshot snapshot = co_await snapshotting;

    qcore::EnsureAdminBgServiceRequest request;
    fillServiceRequest(request, snapshot, args, options);
    request.set_clipath(m_service.tool.toStdString());
    // The service is told which tool to run and which user owns the run.
    request.set_owneruser(ownerUser().toStdString());

    const auto library = fgClient();
    auto ensuring = ensureAndReadSecret(*library, request, m_service.place, confirm, m_service.ensureLimit);
    const QString secret = co_await ensuring;
    if (!self)
        co_return;

    m_link.emplace(m_service.place, secret); // the previous channel goes with it
    m_attached = true;
    // From here background calls go to the service's core client instead of the library.
    assignBackgroundClient(m_link->core());
    const QuorvelAdminBGClient admin = m_link->admin();
    // A proxy failure propagates to startManaged, which then abandons the start.
    auto pending5 = m_serviceProxy.apply(*library, admin, options.enableTun);
    co_await pending5;
}

std::optional<AdminBgServiceLink> CoreInterfaceDesktopTun::detach()
{
    // The watchdog stops first so it cannot report a loss for a link being taken down.
    m_watchdog.stop();
    std::optional<AdminBgServiceLink> taken = std::move(m_link);
    // A moved-from std::optional still holds a value, so it is reset explicitly.
    m_link.reset();
    m_attached = false;
    // Before initialisation there is no library client to fall back to.
    if (isInitialized())
        assignBackgroundClient(fgClient());
    return taken;
}

// Order: restore the proxy through the library, detach, run the disconnect tool ignoring its
// errors, drop the channel, then report stopped with startFailed.
QCoro::Task<void> CoreInterfaceDesktopTun::abandonVpnStart(QString text)
{
    QPointer self(this);
    const auto library = fgClient();
    auto pending6 = m_serviceProxy.restore(*library);
    co_await pending6;
    if (!self)
        co_return;
    std::optional<AdminBgServiceLink> taken = detach();
    try {
        auto stopping = stopServiceEngine(m_service.tool, m_service.toolLimit);
        co_await stopping;
    } catch (const std::exception &) {
        // nothing may have been started there
    }
    taken.reset();
    if (!self)
        co_return;
    setManagedStatus(CoreStatus::stopped(CoreAlert::startFailed, text));
    log().warning(QStringLiteral("VPN start failed: ") + text);
}

QCoro::Task<bool> CoreInterfaceDesktopTun::stop()
{
    QPointer self(this);
    // Runs on every call, whether anything was started or not.
    setManagedStatus(CoreStatus::stopping());
    // Captured before detach clears m_attached.
    const bool wasAttached = m_attached;
    std::shared_ptr<const CoreClient> library = isInitialized() ? fgClient() : nullptr;
    if (library) {
        auto pending7 = m_serviceProxy.restore(*library);
        co_await pending7;
    }
    if (!self)
        co_return true;
    std::optional<AdminBgServiceLink> taken = detach();
    m_useAdminBgService = false;
    m_confirmAdminBgStart = nullptr;

    std::optional<QString> unfinished;
    // The disconnect tool runs only after the service path; a timeout is kept and thrown at the
    // end, after the local stop also ran, while other errors are only logged.
    if (wasAttached) {
        try {
            auto stopping = stopServiceEngine(m_service.tool, m_service.toolLimit);
            co_await stopping;
        } catch (const CoreTimeoutError &error) {
            unfinished = QString::fromUtf8(error.what());
        } catch (const std::exception &error) {
            log().warning(QStringLiteral("stopping the VPN service failed: ") + QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return true;
        if (unfinished)
            log().warning(QStringLiteral("stopping the VPN service failed: ") + *unfinished);
    }
    taken.reset();

    // The engine is preferred, then the library; with neither, no Stop call is made.
    const auto target = engineClient() ? engineClient() : library;
    if (target) {
        const qcommon::Empty empty;
        CallOptions limit;
        limit.timeout = kSmallCallLimit;
        const auto reply = co_await target->stop(empty, limit);
        if (!self)
            co_return true;
        try {
            if (!reply)
                throw GrpcError(reply.error());
            checkCoreInfoResponse(*reply, true);
        } catch (const std::exception &error) {
            // A failed Stop is logged and does not end the stop.
            log().warning(QStringLiteral("stopping the core failed: ") + QString::fromUtf8(error.what()));
        }
    }
    if (engineRunning()) {
        auto pending8 = stopEngine();
        co_await pending8;
        if (library) {
            // After the engine process stops, any system proxy it left is switched off through the
            // library.
            auto pending9 = clearEngineLeftovers(*library);
            co_await pending9;
        }
        if (!self)
            co_return true;
    }
    // A timed-out service stop ends as stopped carrying its text, then CoreTimeoutError.
    if (unfinished) {
        setManagedStatus(CoreStatus::stopped(std::nullopt, *unfinished));
        throw CoreTimeoutError(*unfinished);
    }
    setManagedStatus(CoreStatus::stopped());
    co_return true;
}

QCoro::Task<bool> CoreInterfaceDesktopTun::sendConfiguration(StartRequestArgs args, bool restart)
{
    // False when no options were applied, setup did not record a directory, or no link exists;
    // nothing is sent then.
    if (!m_applied || m_workingDir.isEmpty() || !m_link)
        co_return false;
    QPointer self(this);
    const SingboxConfigOption options = *m_applied;
    const QuorvelAdminBGClient admin = m_link->admin();
    const auto library = fgClient();
    auto snapshotting = snapshotVpnConfiguration(args.configPath, m_workingDir);
    const VpnConfigurationSnapshot snapshot = co_await snapshotting;

    adminbgservice::AdminBgStartRequest request;
    fillServiceRequest(request, snapshot, args, options);
    // restart picks Restart, otherwise Reload, bounded by configurationLimit; the proxy is applied
    // again afterwards because the service's answer may have changed.
    auto sending = sendToService(admin, request, restart, m_service.configurationLimit);
    co_await sending;
    if (!self)
        co_return false;
    auto pending10 = m_serviceProxy.apply(*library, admin, options.enableTun);
    co_await pending10;
    co_return true;
}

QCoro::Task<std::optional<bool>> CoreInterfaceDesktopTun::restartManaged(StartRequestArgs args)
{
    // nullopt tells the caller this path does not handle the restart: not attached, or neither
    // service nor TUN in use.
    if (!m_attached || !m_applied || !(m_useAdminBgService || m_applied->enableTun))
        co_return std::nullopt;
    QPointer self(this);
    setManagedStatus(CoreStatus::starting());
    std::exception_ptr failure;
    bool restarted = false;
    try {
        auto sending = sendConfiguration(args, true);
        restarted = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return restarted;
    // A failure detaches and stops the service's engine through abandonVpnStart, then rethrows.
    if (failure) {
        auto abandoning = abandonVpnStart(errorText(failure));
        co_await abandoning;
        std::rethrow_exception(failure);
    }
    // Status becomes started only when the configuration was actually sent.
    if (restarted)
        setManagedStatus(CoreStatus::started());
    co_return restarted;
}

QCoro::Task<std::optional<bool>> CoreInterfaceDesktopTun::reloadManaged(StartRequestArgs args)
{
    if (!m_attached)
        co_return std::nullopt;
    QPointer self(this);
    std::exception_ptr failure;
    bool reloaded = false;
    try {
        auto sending = sendConfiguration(args, false);
        reloaded = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed reload is logged and yields false instead of throwing; the link and status stay as
    // they were.
    if (failure && self)
        log().info(QStringLiteral("the VPN service did not hot reload, restarting: ") + errorText(failure));
    co_return reloaded;
}

void CoreInterfaceDesktopTun::followStatus(const CoreStatus &status)
{
    // The watchdog watches only a started, attached run with a link; every other status stops it.
    if (status.is<CoreStatus::Started>() && m_attached && m_link)
        m_watchdog.start(m_link->admin());
    else
        m_watchdog.stop();
}

QCoro::Task<void> CoreInterfaceDesktopTun::serviceLost(QString text, bool stopEngine)
{
    // A loss is ignored unless the service carries a run that counts as started.
    if (!m_attached || !managedStatus().is<CoreStatus::Started>())
        co_return;
    QPointer self(this);
    // Detach comes first, so the watchdog stops and background calls go back to the library before
    // any await.
    std::optional<AdminBgServiceLink> taken = detach();
    const auto library = fgClient();
    auto pending11 = m_serviceProxy.restore(*library);
    co_await pending11;
    // The disconnect tool runs only when asked; its errors are logged at debug level and never
    // thrown.
    if (stopEngine) {
        try {
            auto stopping = stopServiceEngine(m_service.tool, m_service.toolLimit);
            co_await stopping;
        } catch (const std::exception &error) {
            if (self)
                log().debug(QStringLiteral("stopping the engine of a lost VPN service: ") +
                            QString::fromUtf8(error.what()));
        }
    }
    taken.reset();
    if (!self)
        co_return;
    log().warning(text);
    setManagedStatus(CoreStatus::stopped(CoreAlert::startFailed, text));
}

void CoreInterfaceDesktopTun::onCoreProcessExited(const QString &text)
{
    // While attached, the service and not the local engine carries the connection, so the exit is
    // ignored.
    if (m_attached)
        return; // the service carries the connection
    // The returned task is not awaited; the leftover proxy is cleared even when the status is
    // already stopped.
    if (isInitialized())
        clearEngineLeftovers(*fgClient());
    if (managedStatus().is<CoreStatus::Stopped>())
        return;
    // The background client returns to the library before the stopped status is announced.
    if (isInitialized())
        assignBackgroundClient(fgClient());
    setManagedStatus(CoreStatus::stopped(CoreAlert::startFailed, text));
}

QCoro::Task<void> CoreInterfaceDesktopTun::shutdown()
{
    QPointer self(this);
    // The proxy is restored before the base shutdown, and engine leftovers are cleared after it.
    if (isInitialized()) {
        const auto library = fgClient();
        auto pending12 = m_serviceProxy.restore(*library);
        co_await pending12;
    }
    if (!self)
        co_return;
    auto pending13 = CoreInterfaceDesktop::shutdown();
    co_await pending13;
    if (self && isInitialized()) {
        const auto library = fgClient();
        auto pending14 = clearEngineLeftovers(*library);
        co_await pending14;
    }
}

QCoro::Task<void> CoreInterfaceDesktopTun::dispose()
{
    // Nothing is awaited: the watchdog stops and the channel is dropped without stopping the
    // service's engine.
    m_watchdog.stop();
    m_link.reset();
    blockSignals(true); // no status or client change follows
    co_return;
}

} // namespace wendrake
