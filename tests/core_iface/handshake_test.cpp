// The start handshake against the stand-in engine over real gRPC, one engine
// per fault script, and the contract's small rules.
#include "live_core.h"
#include "quorvelcore/core_interface.h"
#include "support/test_support.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Everything one handshake produced: the reply if it returned, otherwise the error text and which
// kind of failure it was, plus timing.
struct Outcome {
    std::optional<qcore::CoreInfoResponse> reply;
    std::string error; // what() of the exception, empty when none
    std::optional<grpc::StatusCode> grpcCode;
    bool timedOut = false;
    qint64 elapsedMs = 0;
    int ticks = 0; // of a 50 ms timer while the handshake ran
};

// Runs startAndConfirm while a 50 ms timer counts loop turns, and turns every outcome into a
// value. GrpcError and CoreTimeoutError are caught before std::exception, so each one sets its own
// field.
QCoro::Task<Outcome> confirm(CoreClient client, qcore::StartRequest request, StartHandshakeLimits limits)
{
    Outcome outcome;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&outcome] { ++outcome.ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    try {
        outcome.reply = co_await startAndConfirm(client, request, limits);
    } catch (const GrpcError &e) {
        outcome.error = e.what();
        outcome.grpcCode = e.status().error_code();
    } catch (const CoreTimeoutError &e) {
        outcome.error = e.what();
        outcome.timedOut = true;
    } catch (const std::exception &e) {
        outcome.error = e.what();
    }
    // Measured after every branch, so failures are timed as well.
    outcome.elapsedMs = clock.elapsed();
    co_return outcome;
}

// Defaults are 3 s to confirm and 10 s for retrying refusals; every other field keeps the default
// of StartHandshakeLimits.
StartHandshakeLimits quick(std::chrono::milliseconds confirmWithin = 3s, std::chrono::milliseconds retryWindow = 10s)
{
    StartHandshakeLimits limits;
    limits.confirmWithin = confirmWithin;
    limits.retryWindow = retryWindow;
    return limits;
}

// One fault script, its limits and the checks on its outcome; name also becomes the name of the
// instantiated test.
struct Case {
    const char *name;
    QString faults;
    StartHandshakeLimits limits;
    std::function<void(const Outcome &)> check;
};

// Makes gtest print the case name instead of the struct's raw bytes when a case fails.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class Handshake : public testing::TestWithParam<Case> {};

TEST_P(Handshake, EndsAsTheCoreSays)
{
    const Case &c = GetParam();
    // A fresh engine per case keeps one script's faults out of the others.
    test::LiveEngine engine(c.faults);
    qcore::StartRequest request = makeStartRequest({engine.writeConfig(), QStringLiteral("profile"), false});
    const Outcome outcome = test::run(confirm(engine.client(), request, c.limits));
    c.check(outcome);
}

void expectReply(const Outcome &o, qcore::CoreStates state, qcore::MessageType type, const std::string &message = {})
{
    ASSERT_TRUE(o.reply) << o.error;
    EXPECT_EQ(o.reply->corestate(), state);
    EXPECT_EQ(o.reply->messagetype(), type);
    // An empty message means "not checked".
    if (!message.empty()) {
        EXPECT_EQ(o.reply->message(), message);
    }
}

const Case cases[] = {
    // the stream opens with the old STOPPED, then STARTING, then STARTED
    {"plain", "", quick(),
     [](const Outcome &o) {
         expectReply(o, qcore::STARTED, qcore::EMPTY);
         EXPECT_LT(o.elapsedMs, 2000);
     }},
    // three refusals while the old instance stops: four Starts, 150 ms apart
    {"oldInstanceStopping", "not-stopped:3", quick(),
     [](const Outcome &o) {
         expectReply(o, qcore::STARTED, qcore::EMPTY);
         // Each refusal costs 150 ms, so three of them take at least 450 ms before the fourth
         // Start is accepted.
         EXPECT_GE(o.elapsedMs, 450);
     }},
    {"oldInstanceNeverStops", "not-stopped:1000", quick(3s, 700ms),
     [](const Outcome &o) {
         // Once the 700 ms retry window is over, the last refusal is returned as the reply instead
         // of being thrown, after 700 ms and before 2 s.
         expectReply(o, qcore::STOPPING, qcore::INSTANCE_NOT_STOPPED, "the previous instance is still stopping");
         EXPECT_GE(o.elapsedMs, 700);
         EXPECT_LT(o.elapsedMs, 2000);
     }},
    {"stoppedAfterStartingWithReason", "start-fails", quick(),
     [](const Outcome &o) {
         expectReply(o, qcore::STOPPED, qcore::START_SERVICE, "the core failed to start (fault switch start-fails)");
     }},
    {"stoppedAfterStartingQuietly", "start-fails-quietly", quick(),
     [](const Outcome &o) {
         // The core gave no reason, so the reply carries INSTANCE_NOT_STARTED and the handshake's
         // own text.
         expectReply(o, qcore::STOPPED, qcore::INSTANCE_NOT_STARTED, "the core stopped while it started");
     }},
    // accepted, then stopped with its own message without ever starting:
    // decided at once, not at the limit
    {"stoppedWithoutStarting", "stops-unstarted", quick(20s),
     [](const Outcome &o) {
         expectReply(o, qcore::STOPPED, qcore::START_SERVICE, "the core gave up before starting (fault switch)");
         // Under 3 s against a 20 s confirm limit shows the stop was acted on as soon as it came.
         EXPECT_LT(o.elapsedMs, 3000);
     }},
    {"outOfOrder", "out-of-order", quick(), [](const Outcome &o) { expectReply(o, qcore::STARTED, qcore::EMPTY); }},
    {"neverDecides", "slow-core:60000", quick(600ms),
     [](const Outcome &o) {
         EXPECT_TRUE(o.timedOut) << o.error;
         EXPECT_EQ(o.error, "the core did not confirm the start within 0.6 s");
         EXPECT_GE(o.elapsedMs, 600);
         EXPECT_LT(o.elapsedMs, 2500);
         EXPECT_GE(o.ticks, 8); // the loop kept running
     }},
    {"startNeverAnswers", "start-hangs", quick(600ms),
     [](const Outcome &o) {
         // The Start call itself never answers and ends with gRPC DEADLINE_EXCEEDED rather than
         // CoreTimeoutError.
         EXPECT_EQ(o.grpcCode, grpc::StatusCode::DEADLINE_EXCEEDED) << o.error;
         EXPECT_LT(o.elapsedMs, 2500);
         EXPECT_GE(o.ticks, 8);
     }},
    {"streamDropsMidway", "state-stream-drops", quick(20s),
     [](const Outcome &o) {
         EXPECT_EQ(o.grpcCode, grpc::StatusCode::UNAVAILABLE) << o.error;
         // 14 in the text is the numeric gRPC code of UNAVAILABLE.
         EXPECT_EQ(o.error, "gRPC error [14]: the state stream broke off (fault switch)");
         EXPECT_LT(o.elapsedMs, 3000);
     }},
};

INSTANTIATE_TEST_SUITE_P(StandInEngine, Handshake, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HandshakeReply, AStartRefusedAtOnceIsReturnedAsItIs)
{
    test::LiveEngine engine;
    const qcore::StartRequest request =
        makeStartRequest({engine.base().filePath("missing.json"), QStringLiteral("gone"), false});
    const Outcome outcome = test::run(confirm(engine.client(), request, quick()));
    expectReply(outcome, qcore::STOPPED, qcore::ERROR_READING_CONFIG);
}

TEST(HandshakeReply, ACoreThatIsGoneFailsWithItsStatus)
{
    // Nothing listens on the free port, so the first call fails with UNAVAILABLE.
    const CoreClient client(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(test::freePort()), grpc::InsecureChannelCredentials()));
    const Outcome outcome = test::run(confirm(client, qcore::StartRequest(), quick()));
    EXPECT_EQ(outcome.grpcCode, grpc::StatusCode::UNAVAILABLE) << outcome.error;
}

TEST(CoreInfoCheck, AcceptsOnlyTheHarmlessTypes)
{
    const auto make = [](qcore::MessageType type, const char *message) {
        qcore::CoreInfoResponse r;
        r.set_messagetype(type);
        r.set_message(message);
        return r;
    };
    // EMPTY and ALREADY_STARTED always pass; ALREADY_STOPPED passes only when the second argument
    // is true.
    EXPECT_NO_THROW(checkCoreInfoResponse(make(qcore::EMPTY, "")));
    EXPECT_NO_THROW(checkCoreInfoResponse(make(qcore::ALREADY_STARTED, "")));
    EXPECT_NO_THROW(checkCoreInfoResponse(make(qcore::ALREADY_STOPPED, ""), true));
    try {
        checkCoreInfoResponse(make(qcore::ALREADY_STOPPED, "no"));
        ADD_FAILURE() << "ALREADY_STOPPED passed without allowStopped";
    } catch (const CoreStateError &e) {
        // A rejected reply becomes a CoreStateError with the text "TYPE: message".
        EXPECT_EQ(e.message(), "ALREADY_STOPPED: no");
    }
    try {
        checkCoreInfoResponse(make(static_cast<qcore::MessageType>(77), "odd"));
        ADD_FAILURE() << "an unknown type passed";
    } catch (const CoreStateError &e) {
        // A value outside the enum is printed as its number.
        EXPECT_EQ(e.message(), "77: odd");
    }
}

// The smallest concrete interface: set-up assigns a library client, a start
// hands the connection to another one.
class TwoClientInterface final : public CoreInterface {
public:
    // Set-up assigns only the foreground client, so a second set-up leaves a running background
    // client in place.
    QCoro::Task<QString> setup(Directories, bool) override
    {
        assignForegroundClient(std::make_shared<CoreClient>(channel()));
        co_return QString();
    }
    QCoro::Task<void> startManaged(StartRequestArgs) override
    {
        // Assigning a different background client ends single-channel mode and emits
        // clientChanges.
        assignBackgroundClient(std::make_shared<CoreClient>(channel()));
        setManagedStatus(CoreStatus::started());
        co_return;
    }
    QCoro::Task<bool> stop() override
    {
        // Stop points the background client back at the foreground one, which makes the interface
        // single-channel again.
        assignBackgroundClient(fgClient());
        setManagedStatus(CoreStatus::stopped());
        co_return true;
    }
    QCoro::Task<std::optional<bool>> restartManaged(StartRequestArgs) override { co_return std::nullopt; }
    QCoro::Task<std::optional<bool>> reloadManaged(StartRequestArgs) override { co_return std::nullopt; }
    QCoro::Task<void> setOptions(SingboxConfigOption) override { co_return; }
    Reply<qcore::NeedAdminBgServiceResponse> needAdminBgService(qcore::AdminPreference, QString, QString) override
    {
        return fgClient()->needAdminBgService(qcore::NeedAdminBgServiceRequest());
    }
    QCoro::Task<void> shutdown() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }

private:
    static std::shared_ptr<grpc::Channel> channel()
    {
        return grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials());
    }
};

TEST(CoreInterfaceContract, ClientsAndStatusFollowTheirRules)
{
    TwoClientInterface core;
    // Before set-up neither client exists: both getters throw, and the managed status starts at
    // stopped.
    EXPECT_FALSE(core.isInitialized());
    EXPECT_FALSE(core.isSingleChannel());
    EXPECT_THROW(core.fgClient(), CoreNotInitializedError);
    EXPECT_THROW(core.bgClient(), CoreNotInitializedError);
    EXPECT_EQ(core.managedStatus(), CoreStatus::stopped());

    int changes = 0;
    std::vector<CoreStatus> statuses;
    QObject::connect(&core, &CoreInterface::clientChanges, [&changes] { ++changes; });
    QObject::connect(&core, &CoreInterface::managedStatusChanged,
                     [&statuses](const CoreStatus &s) { statuses.push_back(s); });

    // setup returns an empty string when it did not fail.
    EXPECT_TRUE(test::run(core.setup({}, false)).isEmpty());
    EXPECT_TRUE(core.isInitialized());
    EXPECT_TRUE(core.isSingleChannel());
    EXPECT_EQ(changes, 0); // set-up announces nothing

    const StartRequestArgs args;
    test::run(core.startManaged(args));
    EXPECT_FALSE(core.isSingleChannel());
    EXPECT_EQ(changes, 1);

    // a second set-up replaces the foreground client only
    const auto running = core.bgClient();
    test::run(core.setup({}, false));
    // The same background client object survives the second set-up.
    EXPECT_EQ(core.bgClient(), running);
    EXPECT_FALSE(core.isSingleChannel());

    EXPECT_TRUE(test::run(core.stop()));
    EXPECT_TRUE(core.isSingleChannel());
    EXPECT_EQ(changes, 2);
    // managedStatusChanged fires once per setManagedStatus, in call order.
    EXPECT_EQ(statuses, (std::vector{CoreStatus::started(), CoreStatus::stopped()}));

    EXPECT_STREQ(AdminPermissionRefused().what(),
                 "Administrator permission was not given, so VPN mode could not connect.");
}

} // namespace
} // namespace wendrake
