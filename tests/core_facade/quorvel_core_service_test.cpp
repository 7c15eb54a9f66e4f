// The core service facade over a real stand-in engine: set-up, start, reload,
// stop, the status derivation from the platform and the core, the group and
// log streams, and the failure texts.
#include "core/http_client/http_client_provider.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/settings/data/config_options.h"
#include "live_core.h"
#include "support/engine_core_interface.h"
#include "quorvelcore/facade/core_restart_signal.h"
#include "quorvelcore/facade/quorvel_core_service.h"

#include "../preferences/preferences_fixture.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wendrake {
namespace {

using test::EngineCoreInterface;

using namespace std::chrono_literals;

// Pumps the Qt event loop in slices of up to 20 ms until the predicate holds or the limit runs out
// (5 s by default), so queued signals and resumed coroutines get their turn. It never fails by
// itself, so every caller checks the condition again afterwards.
void waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 5s)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class FacadeTest : public test::PreferencesFixture {
protected:
    void SetUp() override { makeService(QString()); }

    void makeService(const QString &faults)
    {
        // The old facade is destroyed before the engine it talked to is replaced. m_iface stays
        // valid only while m_service owns the interface. A failed ASSERT here leaves only this
        // helper, not the calling test.
        m_service.reset();
        m_engine = std::make_unique<test::LiveEngine>(faults);
        m_container = makeContainer();
        ASSERT_TRUE(openStore(*m_container));
        auto iface = std::make_unique<EngineCoreInterface>(std::make_shared<CoreClient>(m_engine->client()));
        m_iface = iface.get();
        m_service = std::make_unique<QuorvelCoreService>(*m_container, std::move(iface));
        m_service->setTimings(12s, 200ms);
        // Assigning a new subscription replaces the listener from an earlier call, so only the
        // current container's restart signals are counted.
        m_restarts =
            m_container->listen(coreRestartSignalProvider, [this](const auto &, const auto &) { ++m_restartBumps; });
    }

    // Every status of the facade from now on.
    void recordStatuses()
    {
        // The stream hands over the current status inside listen(): right after this call the
        // tests already see exactly one value.
        StreamSink<CoreStatus> sink;
        sink.onValue = [this](CoreStatus s) { statuses.push_back(std::move(s)); };
        // Set only when the status stream fails, as it does before set-up.
        sink.onError = [this](const Error &e) { statusError = e.toString(); };
        m_statusSubscription = m_service->watchStatus().listen(sink);
    }
    bool sawStatus(const CoreStatus &status) const
    {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
    void TearDown() override
    {
        // The sink is cancelled before the service is destroyed, because its callbacks write into
        // this fixture; turn() runs only after the service is gone.
        m_statusSubscription.cancel();
        m_service.reset();
        turn();
    }

    std::unique_ptr<test::LiveEngine> m_engine;
    std::unique_ptr<ProviderContainer> m_container;
    // Not owned: it points into the interface that m_service holds.
    EngineCoreInterface *m_iface = nullptr;
    std::unique_ptr<QuorvelCoreService> m_service;
    Subscription m_restarts;
    // Incremented on each notification from coreRestartSignalProvider.
    int m_restartBumps = 0;
    StreamSubscription m_statusSubscription;
    std::vector<CoreStatus> statuses;
    std::optional<QString> statusError;
};

TEST_F(FacadeTest, SetsUpStartsReloadsAndStops)
{
    test::run(m_service->init());
    EXPECT_TRUE(m_service->hasSubscription(QStringLiteral("fgLogListener")));
    // One core serves both clients: no second log listener.
    EXPECT_FALSE(m_service->hasSubscription(QStringLiteral("bgLogListener")));
    // Set-up fires the restart signal once; the start below raises the count to 2.
    EXPECT_EQ(m_restartBumps, 1);
    recordStatuses();
    ASSERT_EQ(statuses, std::vector<CoreStatus>{CoreStatus::stopped()});

    const QString config = m_engine->writeConfig();
    const auto started = test::run(m_service->start(config, QStringLiteral("profile"), false));
    ASSERT_TRUE(started) << started.error().toString().toStdString();
    // start() can return before the status reaches started, so the test waits for the status
    // change.
    waitFor([&] { return m_service->currentStatus() == CoreStatus::started(); });
    EXPECT_EQ(m_service->currentStatus(), CoreStatus::started());
    EXPECT_TRUE(sawStatus(CoreStatus::starting()));
    EXPECT_EQ(m_restartBumps, 2);
    // Now the mixed port is our core's: the HTTP client may use its proxy.
    EXPECT_TRUE(m_container->read(coreRunningProvider)->state());

    EXPECT_TRUE(test::run(m_service->reload(config, QStringLiteral("profile"), false)));
    EXPECT_EQ(m_restartBumps, 2); // a plain hot reload keeps the streams

    EXPECT_TRUE(test::run(m_service->stop()));
    EXPECT_EQ(m_service->currentStatus(), CoreStatus::stopped());
    EXPECT_EQ(statuses.back(), CoreStatus::stopped());
    EXPECT_FALSE(m_container->read(coreRunningProvider)->state());
}

TEST_F(FacadeTest, AFailedCoreKeepsItsAlertThroughThePlatformsPlainStop)
{
    // With the "start-fails" fault the engine reports a failure once the core starts.
    makeService(QStringLiteral("start-fails"));
    test::run(m_service->init());
    recordStatuses();

    // The platform is up before the core said anything: starting.
    m_iface->reportPlatform(CoreStatus::started());
    // The platform reports started while the managed core still reads stopped, and the facade
    // shows this as starting.
    EXPECT_EQ(m_service->currentStatus(), CoreStatus::starting());

    // The core starts and fails on its own while the platform is up.
    const auto client = m_iface->bgClient();
    qcore::StartRequest request;
    request.set_configpath(m_engine->writeConfig().toStdString());
    EXPECT_TRUE(test::run(client->start(request)));
    waitFor([&] { return m_iface->stops > 0 && m_iface->managedStatus() == CoreStatus::stopped(); });
    ASSERT_EQ(m_iface->stops, 1);
    // The first stopped status that carries an alert is the failure; its message comes from the
    // engine's start-fails text.
    const auto failed = std::find_if(statuses.begin(), statuses.end(),
                                     [](const CoreStatus &s) { return s.asStopped() && s.asStopped()->alert; });
    ASSERT_NE(failed, statuses.end());
    EXPECT_TRUE(failed->asStopped()->message->contains(QStringLiteral("failed to start")));
    // The stop the facade asked for went through stopping to the platform's plain
    // stopped, which shows the remembered alert instead.
    EXPECT_TRUE(std::find(failed, statuses.end(), CoreStatus::stopping()) != statuses.end());
    // The platform's plain stopped after that stop is replaced by the remembered alert, so the
    // last status still equals the failure.
    EXPECT_EQ(statuses.back(), *failed);
    // The next plain stop is shown as it comes.
    m_iface->reportPlatform(CoreStatus::stopped());
    EXPECT_EQ(statuses.back(), CoreStatus::stopped());
}

TEST_F(FacadeTest, FailedSetupShowsItsTextAndStreamsWaitForIt)
{
    // The test interface's set-up returns this text as its failure.
    m_iface->setupFailure = QStringLiteral("the core library is missing");
    // Before set-up: the status stream fails, the group streams end empty.
    recordStatuses();
    // Before set-up there is no status to give, so the stream fails at once instead of waiting.
    ASSERT_TRUE(statusError);
    bool groupEnded = false;
    StreamSink<std::optional<qcore::OutboundGroup>> groupSink;
    groupSink.onValue = [](auto) { ADD_FAILURE() << "a group before set-up"; };
    groupSink.onDone = [&] { groupEnded = true; };
    auto groups = m_service->watchGroup().listen(groupSink);
    // The group stream ends inside listen() without giving any value.
    EXPECT_TRUE(groupEnded);
    // watchStats throws instead of returning a stream while set-up has not run.
    EXPECT_THROW(m_service->watchStats(), CoreNotInitializedError);

    auto toasts = m_container->read(inAppNotificationControllerProvider);
    // The controller is marked attached before init, so the failure text can be read back from its
    // message afterwards.
    toasts->setHostAttached(true);
    test::run(m_service->init());
    EXPECT_EQ(m_service->currentStatus(), CoreStatus::stopped());
    EXPECT_EQ(toasts->message(), QStringLiteral("the core library is missing"));
    // A failed set-up never fires the restart signal.
    EXPECT_EQ(m_restartBumps, 0);
}

TEST_F(FacadeTest, ValidationRetriesAfterSetupAndUsesTheReplyCode)
{
    // Not set up yet: the first Parse cannot be sent, set-up runs, the second goes through.
    const QString config = m_engine->writeConfig();
    const QString temp = m_engine->base().filePath(QStringLiteral("profile.tmp.json"));
    // No init() ran before this call; validation sets the core up on its own, which the
    // isInitialized check below confirms.
    const auto valid = test::run(m_service->validateConfigByPath(config, temp));
    EXPECT_TRUE(valid) << valid.error().toStdString();
    EXPECT_TRUE(m_iface->isInitialized());

    QFile broken(m_engine->base().filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    const auto invalid = test::run(m_service->validateConfigByPath(broken.fileName(), temp));
    ASSERT_FALSE(invalid);
    // An invalid file gives an error whose text starts with the reply's code name, here "FAILED ".
    EXPECT_TRUE(invalid.error().startsWith(QStringLiteral("FAILED "))) << invalid.error().toStdString();

    const auto full = test::run(m_service->generateFullConfigByPath(config));
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->contains(QStringLiteral("near")));
}

TEST_F(FacadeTest, ActiveGroupsReachALateListenerAtOnce)
{
    test::run(m_service->init());
    ASSERT_TRUE(test::run(m_service->start(m_engine->writeConfig(), QStringLiteral("p"), false)));

    std::vector<qcore::OutboundGroupList> first;
    // The first value arrives inside listen(): the cached list, which a start leaves empty until
    // the core sends groups.
    auto one = m_service->watchActiveGroups().listen([&](qcore::OutboundGroupList l) { first.push_back(l); });
    ASSERT_EQ(first.size(), 1u); // the cached list, empty after a start
    waitFor([&] { return first.size() > 1 && first.back().items_size() > 0; });
    ASSERT_GT(first.back().items_size(), 0);

    std::vector<qcore::OutboundGroupList> second;
    auto two = m_service->watchActiveGroups().listen([&](qcore::OutboundGroupList l) { second.push_back(l); });
    ASSERT_EQ(second.size(), 1u);
    // Protobuf messages have no operator==, so the serialized bytes are compared. The late
    // listener receives the newest list at once, not the empty one left by the start.
    EXPECT_EQ(second[0].SerializeAsString(), first.back().SerializeAsString());

    std::vector<std::optional<qcore::OutboundGroup>> group;
    // watchGroup delivers its value asynchronously, so the test waits for it.
    auto three = m_service->watchGroup().listen([&](std::optional<qcore::OutboundGroup> g) { group.push_back(g); });
    waitFor([&] { return !group.empty(); });
    ASSERT_FALSE(group.empty());
    EXPECT_TRUE(group.back().has_value());
}

// A big list (a selector of 1,500 outbounds) is copied for each listener on the pool, not on the
// loop: it reaches the listener and a later one soon after, and none after a listener left.
TEST_F(FacadeTest, BigActiveGroupsAreCopiedForListenersOffTheLoop)
{
    nlohmann::json outbounds = nlohmann::json::array(), members = nlohmann::json::array();
    for (int i = 0; i < 1500; ++i) {
        const std::string tag = "node-" + std::to_string(i);
        outbounds.push_back({{"type", "hysteria2"}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", 9},
                             {"password", "p"}});
        members.push_back(tag);
    }
    // The selector is the only group and is placed first. So items(0) is the selector, and its
    // members keep the tag order: items(1499) is node-1499.
    outbounds.insert(outbounds.begin(), nlohmann::json{{"type", "selector"}, {"tag", "select"}, {"outbounds", members}});
    const QString config = m_engine->base().filePath(QStringLiteral("big.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(nlohmann::json{{"outbounds", outbounds}}.dump()));
    file.close();
    test::run(m_service->init());
    const auto started = test::run(m_service->start(config, QStringLiteral("p"), false));
    ASSERT_TRUE(started) << started.error().toString().toStdString();

    // A list counts as big when the first group of its latest value holds at least 1,500 members.
    const auto bigOf = [](const std::vector<qcore::OutboundGroupList> &lists) {
        return !lists.empty() && lists.back().items_size() > 0 && lists.back().items(0).items_size() >= 1500;
    };
    std::vector<qcore::OutboundGroupList> first;
    auto one = m_service->watchActiveGroups().listen([&](qcore::OutboundGroupList l) { first.push_back(l); });
    waitFor([&] { return bigOf(first); });
    ASSERT_TRUE(bigOf(first));

    std::vector<qcore::OutboundGroupList> second, third;
    auto two = m_service->watchActiveGroups().listen([&](qcore::OutboundGroupList l) { second.push_back(l); });
    // Unlike the small case, a big cached list is not handed over inside listen(); its copy
    // arrives later, from the pool.
    EXPECT_TRUE(second.empty()) << "the big list was copied on the loop";
    auto three = m_service->watchActiveGroups().listen([&](qcore::OutboundGroupList l) { third.push_back(l); });
    // This listener is cancelled before its copy can arrive, so it must receive nothing.
    three.cancel();
    waitFor([&] { return bigOf(second); });
    ASSERT_TRUE(bigOf(second));
    EXPECT_EQ(second.front().items(0).items(1499).tag(), "node-1499");
    // Any copy still pending gets its chance to arrive before third is checked.
    test::drainEvents();
    EXPECT_TRUE(third.empty());
}

TEST_F(FacadeTest, LogListenersFollowTheClientsAndAVanishedCoreIsQuiet)
{
    test::run(m_service->init());
    // A separate background client gets its own listener; the foreground one as "bg" gets none.
    m_iface->useBackground(std::make_shared<CoreClient>(m_engine->client()));
    EXPECT_TRUE(m_service->hasSubscription(QStringLiteral("bgLogListener")));
    EXPECT_EQ(m_restartBumps, 2);
    // Passing the foreground client as "bg" removes the background listener: one client needs only
    // one listener.
    m_service->startListeningLogs(QStringLiteral("bg"), m_iface->fgClient());
    EXPECT_FALSE(m_service->hasSubscription(QStringLiteral("bgLogListener")));

    test::LogCapture logs;
    // The core dies: its process is killed, as a crash would end it.
    QProcess::execute(QStringLiteral("pkill"),
                      {QStringLiteral("-KILL"), QStringLiteral("-f"), m_engine->base().path()});
    waitFor([&] { return !m_service->hasSubscription(QStringLiteral("fgLogListener")); });
    EXPECT_FALSE(m_service->hasSubscription(QStringLiteral("fgLogListener")));
    bool quiet = false;
    // quiet takes the level of the last closing record, so the loss must be logged at FINE; no
    // record at all may be a stream error.
    for (const auto &r : logs.records) {
        if (r.message.startsWith(QStringLiteral("Stream closed, the core is not reachable")))
            quiet = r.level == Level::FINE;
        EXPECT_FALSE(r.message.startsWith(QStringLiteral("Stream error"))) << r.message.toStdString();
    }
    EXPECT_TRUE(quiet);
}

TEST_F(FacadeTest, AStopThatHangsIsLeftBehindAfterItsLimit)
{
    test::run(m_service->init());
    m_service->setTimings(300ms, 200ms);
    // The test interface's stop now never completes. The facade's stop must still return true well
    // within 5 s and leave the status stopped.
    m_iface->stopHangs = true;
    test::LogCapture logs;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::run(m_service->stop()));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(logs.has(QStringLiteral("managed core stop timed out after 12s")));
    EXPECT_EQ(m_service->currentStatus(), CoreStatus::stopped());
}

TEST(FacadeLevels, MapBothWays)
{
    EXPECT_EQ(QuorvelCoreService::getLogLevel(qcore::TRACE), Level::FINEST);
    EXPECT_EQ(QuorvelCoreService::getLogLevel(qcore::ERROR), Level::SEVERE);
    EXPECT_EQ(QuorvelCoreService::getLogLevel(qcore::FATAL), Level::SHOUT);
    // A level value outside the known ones maps to INFO.
    EXPECT_EQ(QuorvelCoreService::getLogLevel(qcore::LogLevel(42)), Level::INFO);
    EXPECT_EQ(QuorvelCoreService::coreLogLevel(LogLevel::warn), qcore::WARNING);
    // The reverse mapping sends panic to FATAL, the highest core level.
    EXPECT_EQ(QuorvelCoreService::coreLogLevel(LogLevel::panic), qcore::FATAL);
}

} // namespace
} // namespace wendrake
