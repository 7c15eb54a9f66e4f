// The engine as a child process: the stand-in's real program, and small
// scripts for the ways an engine can misbehave.
#include "live_support.h"
#include "quorvelcore/desktop/core_process.h"
#include "quorvelcore/desktop/grpc_client_identity.h"
#include "quorvelcore/desktop/mtls_channel_credentials.h"
#include "quorvelcore/desktop/quorvel_core_native_library.h"
#include "support/test_support.h"
#include "task_failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::greet;
using test::run;

struct EngineRun {
    QTemporaryDir dirs;
    CoreProcessOptions options;

    explicit EngineRun(const QString &executable = QDir(DEVCORE_BIN_DIR).filePath("QuorvelCoreEngine"),
                       const QString &faults = {})
    {
        qputenv("DEVCORE_FAULTS", faults.toUtf8());
        options.executable = executable;
        options.baseDir = dirs.filePath("base");
        options.workingDir = dirs.filePath("working");
        options.tempDir = dirs.filePath("temp");
        for (const QString &dir : {options.baseDir, options.workingDir, options.tempDir})
            QDir().mkpath(dir);
        options.listen = QString("127.0.0.1:%1").arg(test::freePort());
        options.secret = secret();
    }
    ~EngineRun() { qunsetenv("DEVCORE_FAULTS"); }

    int port() const { return options.listen.section(':', 1).toInt(); }
    GrpcClientIdentity identity() { return run(GrpcClientIdentity::loadOrCreate(options.baseDir + "/grpc")); }

    // The failure's text, or "no failure".
    std::string failure() { return test::failureOf(CoreProcess::startRetrying(options)); }
};

TEST(CoreEngine, ReadyLineHandsOverThePinnedServerCertificate)
{
    EngineRun engine;
    const GrpcClientIdentity identity = engine.identity();
    test::LogCapture logs;
    auto process = run(CoreProcess::startRetrying(engine.options));
    EXPECT_TRUE(
        logs.contains(QString("core process %1 started: %2").arg(process->processId()).arg(engine.options.executable)));
    const MTLSChannelCredentials credentials = processCredentials(process->serverCertificatePem(), identity);
    const auto hello = greet(credentials.channelTo(engine.port()));
    ASSERT_TRUE(hello) << hello.error().error_message();
    EXPECT_EQ(hello->message(), "hello test");

    // another engine's certificate is not this one's
    EngineRun second;
    second.identity();
    auto other = run(CoreProcess::start(second.options));
    const auto crossed = greet(processCredentials(other->serverCertificatePem(), identity).channelTo(engine.port()));
    ASSERT_FALSE(crossed);
    EXPECT_EQ(crossed.error().error_code(), grpc::StatusCode::UNAVAILABLE);
    // and a certificate the engine was not given is refused by it
    const GrpcClientIdentity stranger = GrpcClientIdentity::generate();
    const auto unregistered =
        greet(processCredentials(process->serverCertificatePem(), stranger).channelTo(engine.port()));
    ASSERT_FALSE(unregistered);
    EXPECT_EQ(unregistered.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);

    // closing standard input stops it, well before the kill
    QElapsedTimer clock;
    clock.start();
    run(process->stop());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(run(process->exitCode()), 0);
    EXPECT_FALSE(logs.contains("did not stop in time"));
    run(other->stop());
}

TEST(CoreEngine, AlreadyInUseIsTriedFiveTimesOneSecondApart)
{
    {
        EngineRun engine(QDir(DEVCORE_BIN_DIR).filePath("QuorvelCoreEngine"), "in-use:2");
        engine.identity();
        QElapsedTimer clock;
        clock.start();
        auto process = run(CoreProcess::startRetrying(engine.options));
        EXPECT_GE(clock.elapsed(), 1950);
        EXPECT_FALSE(process->serverCertificatePem().isEmpty());
        run(process->stop());
    }
    // a port that another program holds: five attempts in about four seconds
    EngineRun engine;
    engine.identity();
    test::PortHolder taken;
    engine.options.listen = QString("127.0.0.1:%1").arg(taken.port());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(engine.failure(), "listen tcp " + engine.options.listen.toStdString() + ": bind: address already in use");
    EXPECT_GE(clock.elapsed(), 3950);
    EXPECT_LT(clock.elapsed(), 9000);
}

TEST(CoreEngine, ExitBeforeReadyTellsTheCodeAndTheHeadline)
{
    struct Case {
        const char *name;
        QString faults;
        QString script; // empty: the stand-in engine
        std::string message;
    };
    const std::vector<Case> cases{
        {"plain exit", "exit-before-ready", {}, "the core exited (1) before it was ready"},
        {"panic in the crash file",
         "panic",
         {},
         "the core exited (2) before it was ready: panic: devcore fault switch: panic before ready"},
        {"signal headline on stderr",
         {},
         "echo 'starting up' >&2\necho 'SIGSEGV: segmentation violation' >&2\nexit 2",
         "the core exited (2) before it was ready: SIGSEGV: segmentation violation"},
        {"garbage then exit",
         {},
         "head -c 3000 /dev/urandom\necho\necho 'QUORVEL_CORE_READ'\nexit 3",
         "the core exited (3) before it was ready"},
        {"killed by a signal", {}, "kill -KILL $$", "the core exited (137) before it was ready"},
        {"error line",
         {},
         "echo 'QUORVEL_CORE_ERROR unsupported set-up mode 7'\nsleep 30",
         "unsupported set-up mode 7"},
        {"ready line that is not base64",
         {},
         "echo 'QUORVEL_CORE_READY <html>'\nsleep 30",
         "the core's ready line does not carry a base64 certificate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scripts;
        EngineRun engine(c.script.isEmpty() ? QDir(DEVCORE_BIN_DIR).filePath("QuorvelCoreEngine")
                                            : test::writeFakeEngine(scripts, c.script),
                         c.faults);
        engine.identity();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(engine.failure(), c.message);
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

TEST(CoreEngine, SilentEngineTimesOutAndIsKilled)
{
    QTemporaryDir scripts;
    EngineRun engine(test::writeFakeEngine(scripts, "echo 'booting'\necho $$ > \"$0.pid\"\nexec sleep 30"));
    engine.options.handshakeLimit = 800ms;
    EXPECT_EQ(test::failureOf(CoreProcess::start(engine.options)), "the core did not report ready within 0.8 s");
    const qint64 pid = QString::fromUtf8(test::readFile(scripts.filePath("fake-engine.sh.pid"))).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(QDir(QString("/proc/%1").arg(pid)).exists() &&
                 !test::readFile(QString("/proc/%1/stat").arg(pid)).contains(") Z "));
}

TEST(CoreEngine, StopKillsAnEngineThatIgnoresItsInput)
{
    QTemporaryDir scripts;
    const QString ready =
        QString(QByteArray("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n").toBase64());
    EngineRun engine(
        test::writeFakeEngine(scripts, "echo 'QUORVEL_CORE_READY " + ready + "  '\nexec sleep 30 </dev/null"));
    engine.options.stopLimit = 500ms;
    auto process = run(CoreProcess::start(engine.options));
    EXPECT_EQ(process->serverCertificatePem(), "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    // a PEM that only looks like one fails when the credentials are built
    EXPECT_THROW(processCredentials(process->serverCertificatePem(), GrpcClientIdentity::generate()),
                 std::invalid_argument);

    test::LogCapture logs;
    QElapsedTimer clock;
    clock.start();
    run(process->stop());
    EXPECT_GE(clock.elapsed(), 450); // coarse timers may fire a little early
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(logs.contains(QString("core process %1 did not stop in time, killing it").arg(process->processId())));
    EXPECT_EQ(run(process->exitCode()), 137);
    EXPECT_TRUE(process->isStopping());
    run(process->stop()); // a second stop only waits
}

TEST(CoreEngine, CrashAfterReadyIsExplainedByItsSignal)
{
    QTemporaryDir scripts;
    EngineRun engine(test::writeFakeEngine(
        scripts,
        "echo 'QUORVEL_CORE_READY '\nfor i in $(seq 1 60); do echo \"line $i\" >&2; done\nsleep 0.3\nkill -SEGV $$"));
    auto process = run(CoreProcess::start(engine.options));
    EXPECT_EQ(process->serverCertificatePem(), "");
    EXPECT_EQ(run(process->exitCode()), 128 + 11);
    ASSERT_EQ(process->stderrTail().size(), 50);
    EXPECT_EQ(process->stderrTail().first(), "line 11");
    EXPECT_EQ(run(process->crashReason()), QString("ended by signal SIGSEGV (segmentation fault)"));
    EXPECT_FALSE(process->isStopping());
}

} // namespace
} // namespace wendrake
