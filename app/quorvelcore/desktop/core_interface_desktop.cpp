/*
 * Connects the desktop launcher to the core in two ways: through the in-process library and
 * through an optional engine program. The library's native set-up runs once per process, and a
 * probe call greets the library before its client becomes the foreground client. For the engine,
 * setup only stores launch settings; the program starts when startEngine is called. Both ways use
 * mutual TLS, with the library identity made once per process and the engine identity loaded or
 * created under the base directory. m_engine is set only for a reachable running engine, and is
 * cleared by stopEngine or by an unexpected exit, which emits coreCrashes.
 */
#include "quorvelcore/desktop/core_interface_desktop.h"

#include "core/logger/logger.h"
#include "quorvelcore/desktop/quorvel_core_native_library.h"

#include <grpcpp/channel.h>

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {
namespace {

// The library serves once per process; its identity is made once per process.
bool s_libraryReady = false;
// Shared by every instance. The first identity generated successfully is kept, and later set-ups
// reuse it without generating again.
std::optional<GrpcClientIdentity> s_libraryIdentity;

// Carries either the identity or the captured exception back from the worker thread, so a failure
// arrives as a value rather than through the future.
struct Generated {
    GrpcClientIdentity identity;
    std::exception_ptr error;
};

// A client identity that cannot be made, read or stored is a set-up result, not an error that escapes.
QString mtlsFailure(Logger &log, const QString &what, std::exception_ptr thrown)
{
    // The text is the error's own message, and the returned failure is that message prefixed for
    // the user.
    const QString text = Error(std::move(thrown)).toString();
    log.error(what, text);
    return QStringLiteral("mTLS setup failed: ") + text;
}

} // namespace

// Default Endpoints: library port 17078, engine port 17079, and a ten-second greeting limit.
CoreInterfaceDesktop::CoreInterfaceDesktop() : CoreInterfaceDesktop(Endpoints{})
{
}

CoreInterfaceDesktop::CoreInterfaceDesktop(Endpoints endpoints) : m_endpoints(std::move(endpoints))
{
}

CoreInterfaceDesktop::~CoreInterfaceDesktop() = default;

Logger &CoreInterfaceDesktop::log() const
{
    // Uses the runtime class name after its last "::", so "wendrake::X" logs under "X" and each
    // subclass gets its own logger.
    return infraLogger(QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1));
}

// Does nothing here; watchExit calls it with the user-facing text before emitting coreCrashes.
void CoreInterfaceDesktop::onCoreProcessExited(const QString &)
{
}

// The engine is prepared first and the library afterwards. A failed preparation returns its text
// without setting up the library. A missing engine program skips straight to the library.
QCoro::Task<QString> CoreInterfaceDesktop::setup(Directories directories, bool debug)
{
    QPointer self(this);
    if (const auto executable = CoreProcess::executablePath()) {
        // named tasks throughout: g++ 12 destroys by-value arguments inside co_await twice
        auto preparing = prepareEngine(*executable, directories, debug);
        const QString prepared = co_await preparing;
        if (!prepared.isEmpty() || !self)
            co_return prepared;
    }
    auto settingUp = setupLibrary(directories, debug);
    co_return co_await settingUp;
}

QCoro::Task<QString> CoreInterfaceDesktop::prepareEngine(QString executable, Directories directories, bool debug)
{
    QPointer self(this);
    std::optional<GrpcClientIdentity> identity;
    QString failure;
    try {
        auto loading = GrpcClientIdentity::loadOrCreate(directories.baseDir.filePath(QStringLiteral("grpc")));
        identity = co_await loading;
    } catch (...) {
        failure = mtlsFailure(log(), QStringLiteral("mTLS identity failed"), std::current_exception());
    }
    // Returns before touching members: either the failure text, or an empty string when the object
    // went away during the load.
    if (!failure.isEmpty() || !self)
        co_return failure;
    // Only remembered here. The process itself starts in startEngine, which needs both
    // m_engineIdentity and m_engineStarter.
    m_engineIdentity = identity;
    CoreProcessOptions starter = m_endpoints.engine;
    starter.executable = executable;
    starter.baseDir = directories.baseDir.absolutePath();
    starter.workingDir = directories.workingDir.absolutePath();
    starter.tempDir = directories.tempDir.absolutePath();
    starter.listen = QStringLiteral("127.0.0.1:%1").arg(m_endpoints.enginePort);
    starter.mode = 1; // GRPC_NORMAL
    starter.secret = secret();
    starter.debug = debug;
    m_engineStarter = starter;
    co_return QString();
}

QCoro::Task<QString> CoreInterfaceDesktop::setupLibrary(Directories directories, bool debug)
{
    QPointer self(this);
    QuorvelCoreNativeLibrary &library = quorvelCoreLibrary();
    infraLogger(QStringLiteral("QuorvelCoreFFI"))
        .debug(QStringLiteral("quorvel-core loaded (%1)").arg(quintptr(&library)));
    // A failed native set-up leaves the flag false, so a later setup tries it again.
    if (!s_libraryReady) {
        auto native = setupNative(quorvelCoreLibraryPath(), directories.baseDir.absolutePath(),
                                  directories.workingDir.absolutePath(), directories.tempDir.absolutePath(), 1,
                                  QStringLiteral("127.0.0.1:%1").arg(m_endpoints.libraryPort), secret(), debug);
        const QString result = co_await native;
        if (!result.isEmpty())
            co_return result;
        s_libraryReady = true;
    }
    if (!s_libraryIdentity) {
        // a named future: g++ 12 destroys a temporary inside co_await twice
        auto work = QtConcurrent::run([]() -> Generated {
            try {
                return {GrpcClientIdentity::generate(), nullptr};
            } catch (...) {
                return {{}, std::current_exception()};
            }
        });
        const Generated made = co_await work;
        // Checked again after the await because another instance may have stored an identity
        // meanwhile. The first stored identity wins.
        if (!made.error && !s_libraryIdentity)
            s_libraryIdentity = made.identity;
        if (made.error && self)
            co_return mtlsFailure(log(), QStringLiteral("mTLS identity failed"), made.error);
    }
    // A destroyed object returns an empty string: nothing is left to connect.
    if (!self)
        co_return QString();
    try {
        m_libraryCredentials = buildMtlsCredentials(library, *s_libraryIdentity);
    } catch (...) {
        co_return mtlsFailure(log(), QStringLiteral("mTLS credentials failed"), std::current_exception());
    }
    co_return co_await connectLibrary();
}

QCoro::Task<QString> CoreInterfaceDesktop::connectLibrary()
{
    QPointer self(this);
    // Copied so that later awaits do not depend on the member staying unchanged.
    const MTLSChannelCredentials credentials = *m_libraryCredentials;
    const int port = m_endpoints.libraryPort;
    {
        // a probe first, so a core that does not answer leaves no channel behind
        const HelloClient probe(credentials.channelTo(port));
        // The probe uses its own channel, which is released with the block. A second channel is
        // made below for the real client.
        hello::HelloRequest request;
        request.set_name("test");
        CallOptions options;
        options.timeout = m_endpoints.greetingLimit;
        const auto reply = co_await probe.sayHello(request, options);
        if (!self)
            co_return QString();
        if (!reply) {
            const QString text = QString::fromUtf8(GrpcError(reply.error()).what());
            log().error(QStringLiteral("gRPC hello failed"), text);
            co_return QStringLiteral("gRPC hello failed: ") + text;
        }
        log().info(QStringLiteral("gRPC hello [%1]").arg(QString::fromStdString(reply->ShortDebugString())));
    }
    auto channel = credentials.channelTo(port);
    // Becomes the foreground client, and also the background client when that was unset or the
    // same object.
    assignForegroundClient(std::make_shared<const CoreClient>(channel));
    // the previous channel closes when its last client lets it go
    m_libraryChannel = std::move(channel);
    co_return QString();
}

QCoro::Task<std::shared_ptr<const CoreClient>> CoreInterfaceDesktop::startEngine()
{
    // Only one engine is kept per interface, so a running one is reused.
    if (m_engine)
        co_return m_engine->client;
    // Null when no engine program was found, or after shutdown cleared the launch settings.
    if (!m_engineStarter || !m_engineIdentity)
        co_return std::shared_ptr<const CoreClient>();
    QPointer self(this);
    // Copied because the member could change during the start await below.
    const GrpcClientIdentity identity = *m_engineIdentity;
    auto starting = CoreProcess::startRetrying(*m_engineStarter);
    std::shared_ptr<CoreProcess> process = co_await starting;
    std::exception_ptr failure;
    std::optional<MTLSChannelCredentials> credentials;
    try {
        credentials = processCredentials(process->serverCertificatePem(), identity);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !self || m_engine) {
        // an engine that cannot be reached must not keep running
        co_await process->stop();
        if (failure)
            std::rethrow_exception(failure);
        // If another start installed an engine during the await, its client is returned instead of
        // this process's.
        co_return self &&m_engine ? m_engine->client : std::shared_ptr<const CoreClient>();
    }
    RunningEngine engine;
    engine.process = process;
    engine.channel = credentials->channelTo(m_endpoints.enginePort);
    engine.client = std::make_shared<const CoreClient>(engine.channel);
    m_engine = engine;
    // Weak, so the connection does not keep a stopped process alive.
    std::weak_ptr<CoreProcess> watched = process;
    // queued: the watch may drop the process, which must not happen inside its own signal
    connect(
        process.get(), &CoreProcess::ended, this, [this, watched](int exitCode) { watchExit(watched, exitCode); },
        Qt::QueuedConnection);
    // The process may have ended before the connection existed, in which case no ended signal will
    // arrive. Its exit is handled here directly.
    if (process->hasEnded()) {
        const int exitCode = co_await process->exitCode();
        watchExit(watched, exitCode);
    }
    co_return engine.client;
}

QCoro::Task<void> CoreInterfaceDesktop::watchExit(std::weak_ptr<CoreProcess> watched, int exitCode)
{
    QPointer self(this);
    // An exit counts only if it belongs to the current engine and was not requested through stop.
    // It is re-checked after the crash-reason await, since stopEngine or a new engine may
    // intervene.
    const auto current = [this, &self, &watched] {
        const auto process = watched.lock();
        return self && process && m_engine && m_engine->process == process && !process->isStopping();
    };
    if (!current())
        co_return;
    const std::shared_ptr<CoreProcess> process = watched.lock();
    const std::optional<QString> reason = co_await process->crashReason();
    if (!current())
        co_return;
    // Cleared before the hook and signal run, so a handler that calls startEngine launches a new
    // process.
    m_engine.reset();
    log().error(QStringLiteral("engine process exited unexpectedly (%1)%2")
                    .arg(exitCode)
                    .arg(reason ? QStringLiteral(": ") + *reason : QString()));
    onCoreProcessExited(
        reason ? QStringLiteral("The core stopped unexpectedly (exit code %1): %2").arg(exitCode).arg(*reason)
               : QStringLiteral("The core stopped unexpectedly (exit code %1).").arg(exitCode));
    emit coreCrashes();
}

QCoro::Task<void> CoreInterfaceDesktop::stopEngine()
{
    if (!m_engine)
        co_return;
    const std::shared_ptr<CoreProcess> process = m_engine->process;
    // Cleared before awaiting the stop, so engineRunning is false at once and watchExit ignores
    // this exit.
    m_engine.reset(); // the channel goes with its last client
    co_await process->stop();
}

QCoro::Task<void> CoreInterfaceDesktop::shutdown()
{
    // Clearing the launch settings makes any later startEngine return null instead of launching
    // again.
    m_engineStarter.reset();
    co_await stopEngine();
}

} // namespace wendrake
