// The connection state machine end to end: the stand-in engine, a profile in a real database with
// its configuration file on disk, the option store and the option-apply notifier.
#include "connection_fixture.h"

#include "core/analytics/error_report.h"
#include "features/connection/widget/connection_wrapper.h"
#include "features/profile/data/profile_repository.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

class ConnectionNotifierTest : public test::ConnectionFixture {
protected:
    // Returns the container's notifier. On first use it also connects a recorder that appends each
    // settled status to `seen`. Because the handle guards against connecting twice, the panic test
    // clears it before using a new container.
    std::shared_ptr<ConnectionNotifier> notifier()
    {
        auto n = container->read(connectionNotifierProvider);
        if (!recording) {
            recording = QObject::connect(n.get(), &Notifier::stateChanged, [this, raw = n.get()] {
                // Loading states are skipped, so `seen` holds only statuses the notifier settled
                // on.
                if (raw->state().value() && !raw->state().isLoading())
                    seen.push_back(*raw->state().value());
            });
        }
        return n;
    }
    // True only when the state is not loading, has no error, has a value and that value passes
    // `test`. `waitUntil` polls it.
    bool is(const std::shared_ptr<ConnectionNotifier> &n, auto test)
    {
        const auto &s = n->state();
        return !s.isLoading() && !s.hasError() && s.value() && test(*s.value());
    }
    static bool connected(const ConnectionStatus &s) { return s.is<ConnectionStatus::Connected>(); }
    static bool disconnected(const ConnectionStatus &s) { return s.is<ConnectionStatus::Disconnected>(); }
    // Searches the whole recorded history, so a status that passed only briefly still counts.
    bool saw(const ConnectionStatus &status) const { return std::find(seen.begin(), seen.end(), status) != seen.end(); }

    void connectFirst(const std::shared_ptr<ConnectionNotifier> &n)
    {
        // Toggles only once the notifier has settled on Disconnected. An ASSERT here returns only
        // from this helper, so the calling test carries on after a failure.
        ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
        n->toggleConnection();
        ASSERT_TRUE(test::waitUntil([&] { return is(n, connected); }));
    }

    // The user left the connection on, and every start fails now.
    std::shared_ptr<ConnectionNotifier> failingLastSession()
    {
        // With the "start-fails" faults every engine start fails. `startedByUser` is persisted as
        // true before the notifier is first read.
        start(QStringLiteral("start-fails"));
        addProfile(1);
        test::run(container->read(Preferences::startedByUser)->update(true));
        return notifier();
    }

    QMetaObject::Connection recording;
    std::vector<ConnectionStatus> seen;
};

TEST_F(ConnectionNotifierTest, ToggleConnectsAndDisconnectsAndRemembersTheUsersChoice)
{
    start();
    addProfile(1);
    const auto n = notifier();
    connectFirst(n);
    // The recorder proves a Connecting status came before Connected.
    EXPECT_TRUE(saw(ConnectionStatus::connecting()));
    EXPECT_TRUE(container->read(serviceRunningProvider));
    EXPECT_TRUE(startedByUser());

    n->toggleConnection();
    // Checked with no wait, so Disconnecting is expected to be set within the toggle call itself.
    EXPECT_TRUE(n->state().value()->is<ConnectionStatus::Disconnecting>());
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
    EXPECT_EQ(*n->state().value(), ConnectionStatus::disconnected());
    EXPECT_FALSE(container->read(serviceRunningProvider));
    EXPECT_FALSE(startedByUser());
    EXPECT_TRUE(prompts->alerts.empty());
}

// Every set of options the core was handed, as the core received it.
class RecordingOptions : public test::EngineCoreInterface {
public:
    using EngineCoreInterface::EngineCoreInterface;
    // Records the IP information address of every option set, then forwards the set. The base task
    // is returned without being awaited here.
    QCoro::Task<void> setOptions(SingboxConfigOption options) override
    {
        sent.push_back(options.ipinfoUrl);
        return EngineCoreInterface::setOptions(std::move(options));
    }
    std::vector<std::optional<QString>> sent;
};

TEST_F(ConnectionNotifierTest, AProfileValidatedWhileConnectedLeavesTheCoreWithTheRunningProfilesOptions)
{
    RecordingOptions *recorder = nullptr;
    // Captures `recorder` by reference; the factory fills it when `start()` reads the service.
    start({}, [&recorder](std::shared_ptr<const CoreClient> client) {
        auto made = std::make_unique<RecordingOptions>(std::move(client));
        recorder = made.get();
        return made;
    });
    addProfile(1);
    // The running profile's subscription names its own address for the IP information.
    ProfileEntriesCompanion headers;
    // Headers of the running profile, read back as its own options when it is re-applied.
    headers.populatedHeaders = std::optional<QString>(QStringLiteral(R"({"ipinfo-url":"https://one.example/ip"})"));
    ASSERT_TRUE(test::run(ProfileDao(*container->read(dbProvider)).edit(profileId(1), headers)));
    const auto n = notifier();
    connectFirst(n);
    const auto repository = test::run(container->future(profileRepositoryProvider));
    ASSERT_TRUE(repository);
    const QString config = engine->writeConfig(QStringLiteral("other.json"));
    const QString written = QDir(dirPath()).filePath(QStringLiteral("other.out.json"));
    const QString other = QStringLiteral(R"({"ipinfo-url":"https://two.example/ip"})");

    // Cleared so only the sets caused by validation are compared.
    recorder->sent.clear();
    ASSERT_TRUE(test::run(repository->repository->validateConfig(written, config, other)));
    // While connected, validation sends the validated configuration's options first, then the
    // running profile's options again, so the core ends on one.example.
    const std::vector<std::optional<QString>> whileConnected{QStringLiteral("https://two.example/ip"),
                                                             QStringLiteral("https://one.example/ip")};
    EXPECT_EQ(recorder->sent, whileConnected);

    n->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
    recorder->sent.clear();
    ASSERT_TRUE(test::run(repository->repository->validateConfig(written, config, other)));
    // Once disconnected, only the validated configuration's set is sent.
    const std::vector<std::optional<QString>> disconnectedSent{QStringLiteral("https://two.example/ip")};
    EXPECT_EQ(recorder->sent, disconnectedSent) << "nothing runs whose options would come back";
}

TEST_F(ConnectionNotifierTest, OptionChangesReloadAndAServiceModeChangeRestarts)
{
    start();
    addProfile(1);
    const auto n = notifier();
    // The shell's wrapper keeps the option applier alive.
    const ConnectionWrapperListeners wrapper(*container);
    connectFirst(n);
    const auto repository = container->read(connectionRepositoryProvider);
    // Baseline for telling a reload (no new stop) from a restart.
    const int stopsBefore = core->stops;

    // Another port: the running core is reloaded, not stopped.
    test::run(container->read(ConfigOptions::mixedPort)->update(12400));
    // Waits for the applied port. The follow-up wait for Connected is not asserted, because the
    // two EXPECTs below check both outcomes.
    ASSERT_TRUE(test::waitUntil([&] { return repository->lastAppliedOptions()->mixedPort == 12400; }));
    test::waitUntil([&] { return is(n, connected); });
    EXPECT_EQ(core->stops, stopsBefore);
    EXPECT_TRUE(is(n, connected));

    // VPN to system proxy turns TUN off: stop, then connect anew.
    seen.clear();
    test::run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::systemProxy));
    // A restart shows up as at least one more stop plus a new Connected. `seen` was cleared, so a
    // Disconnected in between must come from this change.
    ASSERT_TRUE(test::waitUntil([&] { return core->stops > stopsBefore && is(n, connected); }));
    EXPECT_TRUE(saw(ConnectionStatus::disconnected()));
    EXPECT_EQ(serviceModeText(*repository->lastAppliedOptions()), QStringLiteral("system-proxy"));
    EXPECT_TRUE(startedByUser());

    // System proxy to plain proxy keeps TUN off: the repository sees the mode change and reconnects.
    const int stopsThen = core->stops;
    // Both modes here keep TUN off, yet a stop is still expected, because the repository itself
    // notices the mode change.
    test::run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::proxy));
    ASSERT_TRUE(test::waitUntil([&] { return core->stops > stopsThen && is(n, connected); }));
    EXPECT_EQ(serviceModeText(*repository->lastAppliedOptions()), QStringLiteral("proxy"));
}

TEST_F(ConnectionNotifierTest, AFailedStartIsShownAndForgetsTheUsersChoice)
{
    start(QStringLiteral("start-fails"));
    addProfile(1);
    const auto n = notifier();
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
    n->toggleConnection();
    // A failed user toggle raises one alert. The user's choice is cleared separately, so that is
    // waited for on its own.
    ASSERT_TRUE(test::waitUntil([&] { return !prompts->alerts.empty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !startedByUser(); }));
    const auto *down = n->state().value()->asDisconnected();
    ASSERT_NE(down, nullptr);
    ASSERT_TRUE(down->connectionFailure.has_value());
    EXPECT_EQ(prompts->alerts.size(), 1u);
    // No window is brought forward, unlike the startup restore, which shows it once.
    EXPECT_EQ(prompts->windowShown, 0);
}

// Keeps only the messages of captured events; every other call is ignored.
class RecordingReports : public ErrorReportClient {
public:
    void start(const ReportClientSettings &) override {}
    void close() override {}
    void captureEvent(ReportEvent event, std::optional<QString>) override { messages << event.message; }
    void addBreadcrumb(Breadcrumb) override {}
    QStringList messages;
};

TEST_F(ConnectionNotifierTest, OnlyAFailureThatSaysPanicInLowerCaseIsReported)
{
    // A core whose start fails with the given text.
    class FailingCore : public test::EngineCoreInterface {
    public:
        FailingCore(std::shared_ptr<const CoreClient> client, QString text)
            : EngineCoreInterface(std::move(client)), m_text(std::move(text))
        {
        }
        QCoro::Task<void> startManaged(StartRequestArgs) override
        {
            // The `co_return` below makes this a coroutine, so the exception is raised where the
            // task is awaited rather than at the call.
            throw CoreStateError(m_text);
            co_return;
        }

    private:
        QString m_text;
    };
    int round = 0;
    // Two rounds: "runtime panic" in lowercase must produce one report, and "Panic" with a capital
    // P must produce none.
    for (const auto &[text, reported] : {std::pair{"runtime panic: nil map", true}, std::pair{"Panic in the core", false}}) {
        SCOPED_TRACE(text);
        auto reports = std::make_shared<RecordingReports>();
        // Reassigned before each `start()`, so each round's container reports to that round's
        // recorder.
        extraOverrides = {errorReportClientProvider.overrideWith(
            [reports](Ref &) -> std::shared_ptr<ErrorReportClient> { return reports; })};
        const QString message = QString::fromUtf8(text);
        start({}, [message](std::shared_ptr<const CoreClient> client) {
            return std::make_unique<FailingCore>(std::move(client), message);
        });
        // A fresh id each round, because rows from the previous round remain in the file.
        addProfile(++round); // the database file stays between rounds
        // Cleared so `notifier()` connects the recorder to the new container's notifier.
        recording = {};
        const auto n = notifier();
        ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
        n->toggleConnection();
        ASSERT_TRUE(test::waitUntil([&] { return !prompts->alerts.empty() && !startedByUser(); }));
        EXPECT_EQ(reports->messages.size(), reported ? 1 : 0);
        if (reported) {
            EXPECT_TRUE(reports->messages.value(0).contains(message));
        }
        // Ends the round by hand so the next `start()` begins clean. gtest calls `TearDown` again
        // after the test, when the pointers are already null.
        TearDown();
    }
}

TEST_F(ConnectionNotifierTest, AMissingLocalConfigurationFailsWithoutStarting)
{
    start();
    // The row exists but no configuration file is written.
    addProfile(1, false);
    const auto n = notifier();
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
    n->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return !prompts->alerts.empty(); }));
    const auto *down = n->state().value()->asDisconnected();
    ASSERT_TRUE(down && down->connectionFailure);
    const auto *invalid = down->connectionFailure->as<ConnectionFailure::InvalidConfig>();
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->message, QStringLiteral("This profile's configuration is missing. Update the profile, or add it again."));
}

TEST_F(ConnectionNotifierTest, RestoreAtStartTriesThreeTimesAndReportsOnlyTheLast)
{
    // Created before the notifier so every log line of the restore is captured.
    test::LogCapture logs;
    const auto n = failingLastSession();
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));

    QElapsedTimer clock;
    clock.start();
    // Returns while `restoring()` is still true; the later attempts run asynchronously.
    test::run(n->restoreConnectionOnStartup());
    EXPECT_TRUE(n->restoring());
    ASSERT_TRUE(test::waitUntil([&] { return !n->restoring(); }, 30s));
    // Pauses of one and two units (150 ms) come before the second and third attempts.
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_TRUE(logs.has(QStringLiteral("startup connect attempt 1 failed, retrying")));
    EXPECT_TRUE(logs.has(QStringLiteral("startup connect attempt 2 failed, retrying")));
    EXPECT_TRUE(logs.has(QStringLiteral("startup connect: attempt 3 of 3")));
    EXPECT_EQ(prompts->alerts.size(), 1u);
    // After the last attempt fails, one alert is shown and the window is brought forward once.
    EXPECT_EQ(prompts->windowShown, 1);
    EXPECT_FALSE(startedByUser());
    // Unshortened, the pauses are 3 s and 6 s.
    EXPECT_EQ(ConnectionNotifier::startupConnectRetryDelay(2, ConnectionTimings{}.restoreRetryUnit), 3s);
    EXPECT_EQ(ConnectionNotifier::startupConnectRetryDelay(3, ConnectionTimings{}.restoreRetryUnit), 6s);
}

TEST_F(ConnectionNotifierTest, RestoreStopsWhenTheUserTurnedItOffBetweenAttempts)
{
    test::LogCapture logs;
    const auto n = failingLastSession();
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
    test::run(n->restoreConnectionOnStartup());
    ASSERT_TRUE(test::waitUntil([&] { return logs.has(QStringLiteral("startup connect attempt 1 failed")); }));
    // Clearing the user's choice during the pause between attempts stops the restore, and no alert
    // is shown.
    test::run(container->read(Preferences::startedByUser)->update(false));
    ASSERT_TRUE(test::waitUntil([&] { return !n->restoring(); }, 30s));
    EXPECT_TRUE(logs.has(QStringLiteral("startup connect: user stopped it, not retrying")));
    EXPECT_TRUE(prompts->alerts.empty());
}

TEST_F(ConnectionNotifierTest, AStartStuckWhileTheStatusSaysDisconnectedIsCancelledByTheNextConnect)
{
    // With "start-hangs", the engine's start never completes.
    start(QStringLiteral("start-hangs"));
    addProfile(1);
    test::LogCapture logs;
    const auto n = notifier();
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
    n->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return core->managedStatus().is<CoreStatus::Starting>(); }));
    // The platform gives up on the start while the core still sits on it.
    core->reportPlatform(CoreStatus::stopped());
    ASSERT_TRUE(test::waitUntil([&] { return is(n, disconnected); }));
    const int stops = core->stops;

    n->toggleConnection();
    // The next toggle must stop the stuck start (one more stop) and begin Connecting. The two log
    // checks confirm the cancel path was taken, not the "already running" rejection.
    ASSERT_TRUE(test::waitUntil([&] { return core->stops > stops && is(n, [](const ConnectionStatus &s) {
                                             return s.is<ConnectionStatus::Connecting>();
                                         }); }));
    EXPECT_TRUE(logs.has(QStringLiteral("connect was blocked by a stuck in-flight start; cancelling then retrying")));
    EXPECT_FALSE(logs.has(QStringLiteral("connect called while another connect is still running")));
    EXPECT_TRUE(prompts->alerts.empty());
}

TEST(SingleCallTest, AStartOlderThanTheLimitIsStaleAndAResetFreesTheGuard)
{
    auto now = std::chrono::steady_clock::now();
    // `now` is captured by reference, which gives the test a clock it moves by hand. The limit is
    // 25 s.
    SingleCall call(25s, [&] { return now; });
    QTimer first;
    QTimer second;
    // Waits on a 60 s timer. The test later restarts the timer with 1 ms to end the call on
    // demand.
    auto hold = [](QTimer *t) -> QCoro::Task<void> {
        t->start(60s);
        co_await qCoro(t, &QTimer::timeout);
    };
    auto running = call.run([&]() { return hold(&first); });
    EXPECT_TRUE(call.inFlight());
    // A run while another call is in flight is skipped and yields true. A run that finishes yields
    // false.
    EXPECT_TRUE(test::run(call.run([]() -> QCoro::Task<void> { co_return; }))); // skipped
    now += 25s;
    // Exactly at the limit is not yet stale; 1 ms past it is.
    EXPECT_FALSE(call.isStale());
    now += 1ms;
    EXPECT_TRUE(call.isStale());
    // `reset` frees the guard even though the first call is still running.
    call.reset();
    EXPECT_FALSE(call.inFlight());
    auto later = call.run([&]() { return hold(&second); });
    // The first call ends late: it must not free the guard of the second.
    first.start(1ms);
    EXPECT_FALSE(test::run(std::move(running)));
    EXPECT_TRUE(call.inFlight());
    second.start(1ms);
    EXPECT_FALSE(test::run(std::move(later)));
    EXPECT_FALSE(call.inFlight());
}

} // namespace
} // namespace wendrake
