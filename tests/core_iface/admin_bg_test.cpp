// The client's steps towards the elevated service, against the stand-ins:
// the engine as the core library, the service program, its tool.
#include "live_core.h"
#include "quorvelcore/admin_bg/admin_bg_service.h"
#include "quorvelcore/admin_bg/service_watchdog.h"
#include "quorvelcore/core_interface.h"
#include "support/test_support.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Copies the test place's data directory and port into the type that the code under test reads.
AdminBgServicePlace placeOf(const test::ServicePlace &place)
{
    return {place.dataDir(), place.port()};
}

// The tool reads where the service is from the environment it inherits.
struct ScopedEnvironment {
    // Saves each variable's old value before overwriting it. A null saved value marks a variable
    // that was unset, and the destructor unsets it again instead of writing an empty value.
    explicit ScopedEnvironment(const QProcessEnvironment &values)
    {
        for (const auto &key : values.keys()) {
            m_old.emplace_back(key, qgetenv(key.toUtf8()));
            qputenv(key.toUtf8(), values.value(key).toUtf8());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[key, value] : m_old) {
            if (value.isNull())
                qunsetenv(key.toUtf8());
            else
                qputenv(key.toUtf8(), value);
        }
    }
    // Pairs of variable name and previous bytes, in the order they were set.
    std::vector<std::pair<QString, QByteArray>> m_old;
};

// Runs the task to its end and turns the outcome into one string: the text of an E, the text of
// any other std::exception after "other error: ", or "no error" on success. E is caught first, so
// it matches even when it derives from std::exception.
template <typename E> QString failureOf(QCoro::Task<void> task)
{
    try {
        test::run(std::move(task));
    } catch (const E &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return QStringLiteral("other error: ") + e.what();
    }
    return QStringLiteral("no error");
}

// Same pattern for reading the secret, using CoreStateError::message() instead of what().
QString secretFailure(const AdminBgServicePlace &place)
{
    try {
        readServiceSecret(place);
    } catch (const CoreStateError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

qcore::EnsureAdminBgServiceRequest ensureRequest()
{
    qcore::EnsureAdminBgServiceRequest request;
    // Reuses the configuration content of test::serviceStartRequest(false) under the name "vpn".
    request.set_configcontent(test::serviceStartRequest(false).configcontent());
    request.set_configname("vpn");
    return request;
}

TEST(ServiceSecret, NeedsThirtyTwoCharactersAfterTrimming)
{
    QTemporaryDir dir;
    // Port 1 is never contacted; reading the secret uses only the data directory.
    const AdminBgServicePlace place{dir.path(), 1};
    EXPECT_TRUE(secretFailure(place).startsWith("cannot read "));
    // 31 characters plus a newline is one short of the 32 the secret needs, so the secret is
    // reported as missing.
    test::writeFile(place.secretPath(), QByteArray(31, 'a') + "\n");
    EXPECT_EQ(secretFailure(place), "The VPN service secret is missing. Reinstall the VPN service.");
    // The leading spaces and the trailing CRLF are trimmed first, which leaves exactly 32
    // characters to return.
    test::writeFile(place.secretPath(), "  " + QByteArray(32, 'a') + "\r\n");
    EXPECT_EQ(readServiceSecret(place), QString(32, 'a'));
}

TEST(ServiceTool, PrefersQuorvelCoreBesideTheProgram)
{
    QTemporaryDir dir;
    // An empty directory gives the QuorvelCli path; an empty QuorvelCore file placed beside it is
    // enough to be preferred.
    EXPECT_EQ(commandLineTool(dir.path()), dir.filePath("QuorvelCli"));
    test::writeFile(dir.filePath("QuorvelCore"), "");
    EXPECT_EQ(commandLineTool(dir.path()), dir.filePath("QuorvelCore"));
}

TEST(EnsureService, BringsTheServiceUpAndAttachesWithItsSecret)
{
    test::ServicePlace place;
    test::LiveEngine library({}, place.environment());
    const QString secret =
        test::run(ensureAndReadSecret(library.client(), ensureRequest(), placeOf(place), nullptr, 20s));
    EXPECT_EQ(secret, place.readSecret());

    const AdminBgServiceLink link(placeOf(place), secret);
    const qcommon::Empty empty;
    // Both the admin calls and the core calls over this link must authenticate with the secret.
    const auto status = test::run(link.admin().status(empty));
    ASSERT_TRUE(status) << status.error().error_message();
    EXPECT_EQ(status->message(), "started");
    const auto core = link.core();
    EXPECT_TRUE(test::run(core->getSystemInfo(empty)));

    // the same channel with another secret is turned away
    const AdminBgServiceLink stranger(placeOf(place), QString(64, 'f'));
    const auto refused = test::run(stranger.admin().status(empty));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);
}

TEST(EnsureService, EndsAsTheAdministratorPromptDid)
{
    test::ServicePlace place;
    struct Case {
        const char *prompt;
        QString expected;
    };
    // DEVCORE_ADMIN_PROMPT tells the test engine how the administrator prompt ends. "refuse" and
    // "fail" must come out as two different exception types, each with its own text.
    for (const auto &c : {Case{"refuse", AdminPermissionRefused::text},
                          Case{"fail", "the VPN service could not be installed (test switch)"}}) {
        SCOPED_TRACE(c.prompt);
        auto environment = place.environment();
        environment.insert("DEVCORE_ADMIN_PROMPT", c.prompt);
        // Each case gets a fresh engine so that it reads its own prompt setting.
        test::LiveEngine library({}, environment);
        QString error;
        try {
            test::run(ensureAndReadSecret(library.client(), ensureRequest(), placeOf(place), nullptr, 20s));
        } catch (const AdminPermissionRefused &e) {
            error = e.what();
        } catch (const VpnServiceFailure &e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.expected);
    }
}

QCoro::Task<bool> backOutAfter300ms(std::function<QCoro::Task<void>()> pending)
{
    // Starts the pending wait and holds its task only until this coroutine finishes. Returning
    // false after 300 ms acts like a user closing the waiting dialog.
    auto running = pending(); // left running, as the waiting dialog leaves it
    co_await QCoro::sleepFor(300ms);
    co_return false;
}

QCoro::Task<void> ensureOnly(CoreClient library, AdminBgServicePlace place, ConfirmAdminBgStart confirm)
{
    // Drops the secret so that failureOf can run the call as a Task<void>.
    co_await ensureAndReadSecret(library, ensureRequest(), place, confirm, 20s);
}

TEST(EnsureService, BackingOutOfTheWaitSendsNothingToTheServicePort)
{
    test::ServicePlace place;
    // Holding the service port lets the test see whether anything tried to connect after the wait
    // was abandoned.
    QTcpServer spy; // stands on the service port and counts who knocks
    ASSERT_TRUE(spy.listen(QHostAddress::LocalHost, place.port()));
    auto environment = place.environment();
    // "hang" keeps the prompt open, so the only way out is the confirmation callback backing out.
    environment.insert("DEVCORE_ADMIN_PROMPT", "hang");
    test::LiveEngine library({}, environment);

    QElapsedTimer clock;
    clock.start();
    const ConfirmAdminBgStart confirm = backOutAfter300ms;
    EXPECT_EQ(failureOf<AdminPermissionRefused>(ensureOnly(library.client(), placeOf(place), confirm)),
              AdminPermissionRefused::text);
    // Backing out ends the call near 300 ms, far below the 20 s limit.
    EXPECT_LT(clock.elapsed(), 3000);
    // The extra 300 ms gives any late connection time to reach the spy before it is checked.
    QCoro::waitFor(QCoro::sleepFor(300ms));
    EXPECT_FALSE(spy.hasPendingConnections());
}

TEST(EnsureService, AServiceThatNeverAnswersEndsAtTheLimit)
{
    test::ServicePlace place;
    auto environment = place.environment();
    environment.insert("DEVCORE_ADMIN_PROMPT", "hang");
    test::LiveEngine library({}, environment);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // At 50 ms an 800 ms wait allows about 16 ticks; at least 10 shows the call did not block the
    // event loop.
    ticker.start(50);
    try {
        // With the prompt hanging, the call ends at its own 800 ms limit with DEADLINE_EXCEEDED.
        test::run(ensureAdminBgService(library.client(), ensureRequest(), 800ms));
        ADD_FAILURE() << "no error";
    } catch (const GrpcError &e) {
        EXPECT_EQ(e.status().error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    }
    EXPECT_GE(ticks, 10);
}

TEST(ServiceConfiguration, RestartAndReloadLookAtTheReplyWithinTheirLimit)
{
    test::ServicePlace place;
    test::LiveService service(place);
    const AdminBgServiceLink link(placeOf(place), place.readSecret());

    // The same request goes out once with true and once with false as the third argument; both
    // must succeed within 5 s.
    test::run(sendToService(link.admin(), test::serviceStartRequest(true), true, 5s));
    test::run(sendToService(link.admin(), test::serviceStartRequest(true), false, 5s));
    // A configuration that does not parse fails with VpnServiceFailure. Its text starts with the
    // 22 characters "ERROR_PARSING_CONFIG: ", the reply code followed by ": ".
    EXPECT_EQ(failureOf<VpnServiceFailure>(
                  sendToService(link.admin(), test::serviceStartRequest(true, "not a configuration"), true, 5s))
                  .left(22),
              "ERROR_PARSING_CONFIG: ");

    // This server accepts connections but never answers, so only the 500 ms limit can end the
    // call; the 2.5 s bound shows the limit was kept.
    QTcpServer silent; // accepts, never speaks
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const AdminBgServiceLink mute({place.dataDir(), silent.serverPort()}, place.readSecret());
    QElapsedTimer clock;
    clock.start();
    try {
        test::run(sendToService(mute.admin(), test::serviceStartRequest(true), true, 500ms));
        ADD_FAILURE() << "no error";
    } catch (const GrpcError &e) {
        EXPECT_EQ(e.status().error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    }
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST(ServiceTool, StopsTheServiceCoreOrSaysWhyNot)
{
    const QString tool = test::devcoreProgram("QuorvelCore");
    test::ServicePlace place;
    ScopedEnvironment environment(place.environment());
    // With no service running, the tool fails with a text saying the service is not installed.
    EXPECT_TRUE(failureOf<CoreStateError>(stopServiceEngine(tool, 12s)).startsWith("the VPN service is not installed"));

    test::LiveService service(place);
    const AdminBgServiceLink link(placeOf(place), place.readSecret());
    test::run(sendToService(link.admin(), test::serviceStartRequest(true), true, 5s));
    test::run(stopServiceEngine(tool, 12s));
    const qcommon::Empty empty;
    // After the tool returns, the service itself reports "stopped".
    EXPECT_EQ(test::run(link.admin().status(empty))->message(), "stopped");

    // a stop that does not finish is a failure, not a success
    QProcessEnvironment hangs;
    hangs.insert("DEVCORE_FAULTS", "cli-hangs");
    // "cli-hangs" makes the tool never finish. This scope ends before the outer one, so the
    // variables are restored in reverse order.
    ScopedEnvironment hanging(hangs);
    QElapsedTimer clock;
    clock.start();
    // The 600 ms limit appears in the message as "0.6 s", and the failure comes well within 3 s.
    EXPECT_EQ(failureOf<CoreTimeoutError>(stopServiceEngine(tool, 600ms)),
              "The VPN service command did not finish within 0.6 s; the VPN may still be running.");
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(ServiceSystemProxyTest, SetsWhatTheServiceAsksAndRestoresIt)
{
    test::ServicePlace place;
    QTemporaryDir scratch;
    const QString record = scratch.filePath("proxy");
    auto environment = place.environment();
    // The test engine writes each system proxy change to this file, so its content shows what was
    // set.
    environment.insert("DEVCORE_SYSTEM_PROXY_FILE", record);
    test::LiveEngine library({}, environment);
    test::LiveService service(place);
    const AdminBgServiceLink link(placeOf(place), place.readSecret());

    ServiceSystemProxy proxy;
    test::run(sendToService(link.admin(), test::serviceStartRequest(false), true, 5s));
    // With true as the last argument, no proxy is set and no record file is written.
    test::run(proxy.apply(library.client(), link.admin(), true)); // TUN: the service wants none
    EXPECT_FALSE(proxy.isSet());
    EXPECT_FALSE(QFile::exists(record));

    test::run(sendToService(link.admin(), test::serviceStartRequest(true), true, 5s));
    test::run(proxy.apply(library.client(), link.admin(), false));
    EXPECT_TRUE(proxy.isSet());
    // The proxy set is the address and kind the service gave, and isSet() reports it until
    // restore.
    EXPECT_EQ(test::readFile(record), "on 127.0.0.1:2334 socks");

    test::run(proxy.restore(library.client()));
    EXPECT_FALSE(proxy.isSet());
    EXPECT_EQ(test::readFile(record), "off");

    test::writeFile(record, "untouched");
    // restore does nothing when no proxy was set, while clearEngineLeftovers writes "off" in any
    // case.
    test::run(proxy.restore(library.client())); // not set: nothing to do
    EXPECT_EQ(test::readFile(record), "untouched");
    test::run(clearEngineLeftovers(library.client()));
    EXPECT_EQ(test::readFile(record), "off");
}

TEST(ServiceSystemProxyTest, ARefusalFailsAStartWithoutTun)
{
    test::ServicePlace place;
    // With the "proxy-refused" fault the engine refuses to set the proxy.
    test::LiveEngine library("proxy-refused", place.environment());
    test::LiveService service(place);
    const AdminBgServiceLink link(placeOf(place), place.readSecret());
    test::run(sendToService(link.admin(), test::serviceStartRequest(true), true, 5s));
    ServiceSystemProxy proxy;
    // With false as the last argument the refusal fails apply(), with the engine's text behind a
    // fixed prefix, and nothing counts as set.
    EXPECT_EQ(failureOf<CoreStateError>(proxy.apply(library.client(), link.admin(), false)),
              "Could not set the system proxy: the system proxy could not be set (fault switch)");
    EXPECT_FALSE(proxy.isSet());
    test::run(proxy.apply(library.client(), link.admin(), true)); // with TUN it is only logged
}

// One emission of ServiceWatchdog::lost, with the time since the wait began. All fields stay at
// their defaults when nothing was emitted.
struct Lost {
    QString text;
    bool stopEngine = false;
    qint64 afterMs = 0;
};

Lost waitForLoss(ServiceWatchdog &watchdog, int limitMs)
{
    QSignalSpy spy(&watchdog, &ServiceWatchdog::lost);
    QElapsedTimer clock;
    clock.start();
    // QSignalSpy::wait returns false when no emission arrives in time.
    if (!spy.wait(limitMs))
        return {};
    // Only the first emission is read: its text and its stop-the-engine flag.
    return {spy.at(0).at(0).toString(), spy.at(0).at(1).toBool(), clock.elapsed()};
}

TEST(ServiceWatchdogTest, DeclaresTheServiceLostAfterTwoFailedChecks)
{
    test::ServicePlace place;
    // Held in an optional so that the service can be destroyed partway through the test.
    std::optional<test::LiveService> service(std::in_place, place);
    const AdminBgServiceLink link(placeOf(place), place.readSecret());
    test::run(sendToService(link.admin(), test::serviceStartRequest(true), true, 5s));

    // The service is checked every 300 ms, and each status call has 1 s to answer.
    ServiceWatchdog watchdog({.interval = 300ms, .statusLimit = 1s});
    QSignalSpy losses(&watchdog, &ServiceWatchdog::lost);
    watchdog.start(link.admin());
    EXPECT_FALSE(losses.wait(1000)); // a running service is left alone
    EXPECT_EQ(watchdog.failures(), 0);

    service.reset();
    // one failed check is not yet a loss
    QElapsedTimer clock;
    clock.start();
    // Spins only until the first failed check after the service is gone, so that a single failure
    // can be inspected.
    while (watchdog.failures() == 0 && losses.isEmpty() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(watchdog.failures(), 1);
    EXPECT_TRUE(losses.isEmpty());

    // The second failure in a row declares the loss. It asks for the engine to be stopped and
    // leaves the watchdog stopped.
    const Lost lost = waitForLoss(watchdog, 3000);
    EXPECT_EQ(lost.text, ServiceWatchdog::stoppedText);
    EXPECT_TRUE(lost.stopEngine);
    EXPECT_FALSE(watchdog.isRunning());
}

TEST(ServiceWatchdogTest, AStoppedAnswerEndsAtOnceAndAWrongSecretCountsAsFailure)
{
    test::ServicePlace place;
    test::LiveService service(place);
    const AdminBgServiceLink link(placeOf(place), place.readSecret());

    ServiceWatchdog watchdog({.interval = 100ms, .statusLimit = 1s});
    watchdog.start(link.admin()); // the service's core never started
    // The service answers, but its core never started. The watch ends at once with restartedText
    // and does not ask for the engine to be stopped.
    Lost lost = waitForLoss(watchdog, 2000);
    EXPECT_EQ(lost.text, ServiceWatchdog::restartedText);
    EXPECT_FALSE(lost.stopEngine);

    const AdminBgServiceLink stranger(placeOf(place), QString(64, 'f'));
    // The same watchdog can be started again. A refused secret counts as a failed check and ends
    // with stoppedText.
    watchdog.start(stranger.admin());
    lost = waitForLoss(watchdog, 2000);
    EXPECT_EQ(lost.text, ServiceWatchdog::stoppedText);
}

} // namespace
} // namespace wendrake
