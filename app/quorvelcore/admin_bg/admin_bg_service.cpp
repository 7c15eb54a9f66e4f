/*
 * Brings up the elevated background service through the core library, reads the secret it writes,
 * talks to it over a local channel that carries that secret, runs its command-line tool and sets
 * or clears the system proxy it reports. ensureAndReadSecret wraps ensureAdminBgService so that
 * the secret is read only after the stream ended with the connected stage. The coroutines wait on
 * a single-shot QTimer that fires at its limit or is restarted at zero when the awaited event
 * arrives, so the wait resumes on whichever comes first. ServiceSystemProxy keeps in a shared flag
 * whether it set the proxy, so restore switches off only what apply switched on.
 */
#include "quorvelcore/admin_bg/admin_bg_service.h"

#include "core/logger/logger.h"
#include "quorvelcore/core_interface.h"
#include "quorvelcore/proto_enums.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <optional>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Bound for every Status and SetSystemProxyEnabled call in this file.
constexpr auto kProxyCallLimit = 5s;
// A trimmed secret shorter than this is treated as missing.
constexpr qsizetype kMinimumSecretLength = 32;

Logger &log()
{
    return infraLogger(QStringLiteral("CoreInterfaceDesktopTun"));
}

// Formats a limit in seconds for messages: 2500 ms gives "2.5", 30000 ms gives "30".
QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(double(limit.count()) / 1000.0, 'g', 6);
}

} // namespace

VpnServiceFailure::VpnServiceFailure(const QString &message) : std::runtime_error(message.toStdString())
{
}

QString AdminBgServicePlace::secretPath() const
{
    return QDir(dataDir).filePath(QStringLiteral("control.secret"));
}

AdminBgServicePlace AdminBgServicePlace::standard()
{
    // An empty or unset PROGRAMDATA falls back to the platform default below.
    QString root = qEnvironmentVariable("PROGRAMDATA");
    if (root.isEmpty()) {
#ifdef Q_OS_WIN
        root = QStringLiteral("C:\\ProgramData");
#else
        root = QStringLiteral("/var/lib");
#endif
    }
    return {QDir(root).filePath(QStringLiteral("Quorvel/AdminBgService")), 18020};
}

// Only the first candidate is checked on disk; the fallback path is returned as built, whether it
// exists or not.
QString commandLineTool(const QString &programDir)
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    const QDir dir(programDir);
    const QString core = dir.filePath(QStringLiteral("QuorvelCore") + suffix);
    return QFileInfo::exists(core) ? core : dir.filePath(QStringLiteral("QuorvelCli") + suffix);
}

QString commandLineTool()
{
    return commandLineTool(QCoreApplication::applicationDirPath());
}

QString ownerUser()
{
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? qEnvironmentVariable("USER") : user;
}

QString readServiceSecret(const AdminBgServicePlace &place)
{
    QFile file(place.secretPath());
    if (!file.open(QIODevice::ReadOnly))
        throw CoreStateError(QStringLiteral("cannot read %1: %2").arg(place.secretPath(), file.errorString()));
    // Trimming comes before the length check, so a trailing newline or spaces do not count toward
    // the minimum.
    const QString secret = QString::fromUtf8(file.readAll()).trimmed();
    if (secret.size() < kMinimumSecretLength)
        throw CoreStateError(QStringLiteral("The VPN service secret is missing. Reinstall the VPN service."));
    return secret;
}

namespace {

// State shared by the stream callbacks and the awaiting coroutine. It is held through a shared_ptr
// that each handler captures, so a callback arriving after the coroutine finished still writes to
// live memory.
struct EnsureProgress {
    std::optional<qcore::EnsureAdminBgServiceProgress> last;
    QString message;
    std::exception_ptr failure;
    std::optional<grpc::Status> end;
    QTimer *wake = nullptr;

    // Once a failure or an end is recorded, later events and the done callback are ignored, so the
    // first one decides.
    bool over() const { return failure || end; }
    // wake is set only while the coroutine is suspended; start(0) makes the timer fire on the next
    // pass of the event loop, which resumes the wait at once.
    void wakeUp()
    {
        if (wake)
            wake->start(0);
    }
    void onEvent(const qcore::EnsureAdminBgServiceEvent &event)
    {
        if (over())
            return;
        // Each event overwrites the stage and message, so the last event before the stream ends
        // decides the result checked below.
        last = knownOrZero(event.progress());
        message = QString::fromStdString(event.message());
        // The two failure stages end the wait immediately instead of waiting for the stream's own
        // end.
        if (*last == qcore::ENSURE_ADMIN_BG_FAILED_PERMISSION_DENIED) {
            failure = std::make_exception_ptr(AdminPermissionRefused());
        } else if (*last == qcore::ENSURE_ADMIN_BG_FAILED_OTHER) {
            failure = std::make_exception_ptr(VpnServiceFailure(
                message.isEmpty()
                    ? QStringLiteral("Could not start the VPN service. Allow the administrator prompt and try again.")
                    : message));
        }
        if (failure)
            wakeUp();
    }
    void onDone(const grpc::Status &status)
    {
        if (over())
            return;
        end = status;
        wakeUp();
    }
};

} // namespace

QCoro::Task<void> ensureAdminBgService(CoreClient library, qcore::EnsureAdminBgServiceRequest request,
                                       std::chrono::milliseconds within, std::shared_ptr<CallCancellation> cancellation)
{
    auto progress = std::make_shared<EnsureProgress>();
    StreamHandlers<qcore::EnsureAdminBgServiceEvent> handlers;
    handlers.onItem = [progress](qcore::EnsureAdminBgServiceEvent event) { progress->onEvent(event); };
    handlers.onDone = [progress](const grpc::Status &status) { progress->onDone(status); };
    CallOptions options;
    options.timeout = within;
    options.cancellation = std::move(cancellation);
    auto stream = library.ensureAdminBgService(request, std::move(handlers), options);
    // The stream may already have failed or ended while it was being started; then there is
    // nothing to wait for.
    if (!progress->over()) {
        QTimer wake;
        wake.setSingleShot(true);
        progress->wake = &wake;
        wake.start(within + 2s); // the call's own deadline ends it first
        co_await qCoro(&wake, &QTimer::timeout);
        // Cleared after the await so that a late callback never restarts a timer whose frame is
        // gone.
        progress->wake = nullptr;
    }
    // Cancelled in every case, so a stream still open after the timer fired does not keep running.
    stream.cancel();
    // Checks go in this order: a recorded failure, no end at all (timeout), a failed gRPC status,
    // then the last stage; a stream that ends OK with its last stage not CONNECTED throws
    // CoreStateError with that stage's message.
    if (progress->failure)
        std::rethrow_exception(progress->failure);
    if (!progress->end)
        throw CoreTimeoutError(QStringLiteral("the VPN service did not become ready within %1 s").arg(seconds(within)));
    if (!progress->end->ok())
        throw GrpcError(*progress->end);
    if (progress->last != qcore::ENSURE_ADMIN_BG_SERVICE_CONNECTED)
        throw CoreStateError(progress->message.isEmpty() ? QStringLiteral("The VPN service did not become ready.")
                                                         : progress->message);
}

namespace {

// Reads the secret only when the caller has not abandoned the start, so an ensure that finishes
// after the user backed out leaves the secret empty.
QCoro::Task<void> ensureInto(CoreClient library, qcore::EnsureAdminBgServiceRequest request, AdminBgServicePlace place,
                             std::chrono::milliseconds within, std::shared_ptr<std::optional<QString>> secret,
                             std::shared_ptr<bool> abandoned, std::shared_ptr<CallCancellation> cancellation)
{
    auto pending1 = ensureAdminBgService(library, request, within, cancellation);
    co_await pending1;
    if (!*abandoned)
        *secret = readServiceSecret(place);
}

} // namespace

QCoro::Task<QString> ensureAndReadSecret(CoreClient library, qcore::EnsureAdminBgServiceRequest request,
                                         AdminBgServicePlace place, ConfirmAdminBgStart confirm,
                                         std::chrono::milliseconds within)
{
    // The result, the abandon flag and the cancellation are shared with the lambda handed to
    // confirm and the coroutine it starts.
    auto secret = std::make_shared<std::optional<QString>>();
    auto abandoned = std::make_shared<bool>(false);
    auto cancellation = std::make_shared<CallCancellation>();
    std::function<QCoro::Task<void>()> pending = [library, request, place, within, secret, abandoned, cancellation] {
        return ensureInto(library, request, place, within, secret, abandoned, cancellation);
    };
    // Without a confirmation the ensure runs here directly and its exceptions propagate unchanged.
    if (!confirm) {
        auto pending2 = pending();
        co_await pending2;
        co_return **secret;
    }
    const bool goOn = co_await confirm(pending);
    if (!goOn) {
        *abandoned = true;
        cancellation->cancel();
        throw AdminPermissionRefused();
    }
    if (!*secret) // the confirmation let the start go on before the service was ready
        throw CoreStateError(QStringLiteral("The VPN service did not become ready."));
    co_return **secret;
}

// Both clients share one plaintext channel to the loopback address on place.port, and each sends
// the secret as call metadata.
AdminBgServiceLink::AdminBgServiceLink(const AdminBgServicePlace &place, const QString &secret)
    : m_channel(grpc::CreateChannel("127.0.0.1:" + std::to_string(place.port), grpc::InsecureChannelCredentials())),
      m_core(std::make_shared<CoreClient>(m_channel,
                                          CallOptions{.metadata = {{"x-quorvel-secret", secret.toStdString()}}})),
      m_admin(m_channel, CallOptions{.metadata = {{"x-quorvel-secret", secret.toStdString()}}})
{
}

QCoro::Task<void> sendToService(QuorvelAdminBGClient admin, adminbgservice::AdminBgStartRequest request, bool restart,
                                std::chrono::milliseconds within)
{
    CallOptions options;
    options.timeout = within;
    CallResult<adminbgservice::AdminBgResponse> reply;
    if (restart)
        reply = co_await admin.restart(request, options);
    else
        reply = co_await admin.reload(request, options);
    if (!reply)
        throw GrpcError(reply.error());
    // The reply is trimmed and compared case-insensitively: " OK " or an empty message passes,
    // while "port busy" throws VpnServiceFailure("port busy").
    const QString message = QString::fromStdString(reply->message()).trimmed();
    const QString word = message.toLower();
    if (!message.isEmpty() && word != QLatin1String("ok") && word != QLatin1String("started") &&
        word != QLatin1String("reloaded"))
        throw VpnServiceFailure(message);
}

QCoro::Task<void> runCommandLineTool(QString tool, QStringList arguments, std::chrono::milliseconds within)
{
    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    // One timer wakes the wait: at the limit, or at once when the tool ended or
    // could not start. The signals are connected before the start so none is missed.
    QTimer wake;
    wake.setSingleShot(true);
    bool ended = false;
    const auto end = [&ended, &wake] {
        ended = true;
        wake.start(0);
    };
    // end both marks completion and fires the timer; wake as the context object means the
    // connections end with this frame's timer.
    QObject::connect(&process, &QProcess::finished, &wake, end);
    // Only FailedToStart ends the wait here; other errors are left to finished or to the limit.
    QObject::connect(&process, &QProcess::errorOccurred, &wake, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end();
    });
    process.start();
    // Closing standard input means a tool that reads input sees end of file instead of waiting on
    // it.
    process.closeWriteChannel();
    // A process that failed to start is already NotRunning, so the wait is skipped and the
    // FailedToStart check below reports it.
    if (process.state() == QProcess::NotRunning) {
        ended = true;
    } else {
        wake.start(within);
        auto waiting = qCoro(&wake, &QTimer::timeout);
        co_await waiting;
    }
    if (!ended) {
        // At the limit the tool is killed and given up to 1000 ms to exit before the timeout is
        // thrown.
        process.kill();
        process.waitForFinished(1000);
        throw CoreTimeoutError(
            QStringLiteral("The VPN service command did not finish within %1 s; the VPN may still be running.")
                .arg(seconds(within)));
    }
    if (process.error() == QProcess::FailedToStart)
        throw CoreStateError(QStringLiteral("cannot run %1: %2").arg(tool, process.errorString()));
    // Only a normal exit with code 0 passes; a crash or any other code falls through to the error
    // below.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        co_return;
    const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    throw CoreStateError(error.isEmpty() ? QStringLiteral("The VPN service command failed.") : error);
}

QCoro::Task<void> stopServiceEngine(QString tool, std::chrono::milliseconds within)
{
    return runCommandLineTool(std::move(tool), {QStringLiteral("admin_bgservice"), QStringLiteral("disconnect")},
                              within);
}

namespace {

// Failures are logged under `failure`, never thrown.
QCoro::Task<void> switchSystemProxyOff(CoreClient library, QString failure)
{
    // No field is set, so isenabled stays false and the request switches the proxy off.
    qcore::SetSystemProxyEnabledRequest off;
    CallOptions limit;
    limit.timeout = kProxyCallLimit;
    auto reply = co_await library.setSystemProxyEnabled(off, limit);
    // Both the call error and a reply code other than OK are only logged.
    if (!reply)
        log().warning(failure + QString::fromStdString(reply.error().error_message()));
    else if (reply->code() != qcommon::OK)
        log().warning(failure + QString::fromStdString(reply->message()));
}

const char *const kRestoreFailed = "restoring the system proxy failed: ";

} // namespace

QCoro::Task<void> ServiceSystemProxy::apply(CoreClient library, QuorvelAdminBGClient admin, bool tunEnabled)
{
    auto set = m_set; // this object may go while the calls run
    CallOptions limit;
    limit.timeout = kProxyCallLimit;
    const qcommon::Empty empty;
    auto status = co_await admin.status(empty, limit);
    if (!status)
        throw GrpcError(status.error());
    // An empty systemproxy means the service wants none; a proxy this object set earlier is
    // switched off, and nothing happens otherwise.
    if (status->systemproxy().empty()) {
        if (*set) {
            *set = false;
            auto off = switchSystemProxyOff(library, QString::fromUtf8(kRestoreFailed));
            co_await off;
        }
        co_return;
    }
    qcore::SetSystemProxyEnabledRequest on;
    on.set_isenabled(true);
    on.set_address(status->systemproxy());
    on.set_supportsocks(status->systemproxysocks());
    auto reply = co_await library.setSystemProxyEnabled(on, limit);
    if (!reply)
        throw GrpcError(reply.error());
    // The flag is set only on success, so restore switches off only a proxy that was actually set.
    if (reply->code() == qcommon::OK) {
        *set = true;
        co_return;
    }
    const QString message = QString::fromStdString(reply->message());
    // Without TUN a refusal fails the call; with TUN it is only logged, and the flag keeps its
    // previous value.
    if (!tunEnabled)
        throw CoreStateError(QStringLiteral("Could not set the system proxy: ") + message);
    log().warning(QStringLiteral("setting the system proxy failed: ") + message);
}

QCoro::Task<void> ServiceSystemProxy::restore(CoreClient library)
{
    // The flag is cleared before the await, so a second restore during the call does nothing; a
    // failed switch-off is logged and not retried.
    if (!*m_set)
        co_return;
    *m_set = false;
    auto off = switchSystemProxyOff(std::move(library), QString::fromUtf8(kRestoreFailed));
    co_await off;
}

// Unlike restore, this switches the proxy off whatever the flag says.
QCoro::Task<void> clearEngineLeftovers(CoreClient library)
{
    auto off = switchSystemProxyOff(std::move(library), QStringLiteral("clearing what the engine left failed: "));
    co_await off;
}

} // namespace wendrake
