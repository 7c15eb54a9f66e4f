// The proxies overview against the stand-in engine: the group in each order, selection, delay
// and speed tests, failures while stopped, and the streams followed again after they end.
#include "proxy_fixture.h"

#include "core/haptic/haptic_service.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/overview/main_outbounds_notifier.h"

#include "group_tags.h"

#include "core/preferences/preferences_store.h"
#include "quorvelcore/group_recycler.h"
#include "support/scripted_proxy_repository.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// The fixture supplies the start, profile, connect, overview, group-wait and toast helpers; this
// class adds nothing to them.
class ProxiesOverviewTest : public test::ProxyFixture {};

// Returns true when no group entry follows a plain one, so groups lead the list. An empty list
// passes. Example: [group, plain, plain] gives true; [plain, group] gives false at the group.
bool groupsFirst(const qcore::OutboundGroup &g)
{
    bool plainSeen = false;
    for (const auto &o : g.items()) {
        if (o.isgroup() && plainSeen)
            return false;
        // plainSeen latches on the first non-group item and never clears, so any later group fails
        // the check.
        plainSeen = plainSeen || !o.isgroup();
    }
    return true;
}

TEST_F(ProxiesOverviewTest, FollowsTheGroupInEachOrderAndKeepsTheSelectionInItsRow)
{
    start();
    // Five answering and three refused vless outbounds, with tags p0 to p7 carrying the rotating
    // flags.
    addProfileWith(1, proxiesConfig(5, 3));
    const auto o = overview();
    EXPECT_FALSE(o->group()); // not running: no group
    connect();

    // Every proxy has been tested once after the start.
    auto g = waitForGroup([](const qcore::OutboundGroup &g) {
        const auto plain = test::plainOf(g);
        return g.tag() == "select" && plain.size() == 8 &&
               std::all_of(plain.begin(), plain.end(), [](auto *p) { return p->urltestdelay() != 0; });
    });
    ASSERT_TRUE(g);

    const auto sort = container->read(proxiesSortNotifierProvider);
    // Delay is the order the overview starts in, before any update.
    EXPECT_EQ(sort->state(), ProxiesSort::delay);
    EXPECT_TRUE(groupsFirst(*g));
    // Tested proxies must come in ascending sortdelay and untested ones (zero) only at the tail.
    // After the first zero, last becomes INT32_MAX as a sentinel, so any tested proxy after it
    // fails both checks below.
    int last = 0;
    for (const auto *p : test::plainOf(*g)) {
        if (p->sortdelay() == 0) {
            last = INT32_MAX;
            continue;
        }
        EXPECT_GE(p->sortdelay(), last) << p->tag();
        EXPECT_NE(last, INT32_MAX) << "a tested proxy after an untested one";
        last = p->sortdelay();
    }

    test::run(sort->update(ProxiesSort::name));
    // Under the name order, only item 0 is checked to be a group; tags.begin() + 1 skips it, and
    // every later tag must be sorted.
    g = waitForGroup([](const qcore::OutboundGroup &g) {
        auto tags = test::tagsOf(g);
        return g.items_size() > 1 && g.items(0).isgroup() &&
               std::is_sorted(tags.begin() + 1, tags.end());
    });
    ASSERT_TRUE(g);

    test::run(sort->update(ProxiesSort::unsorted));
    // The unsorted order keeps the config order after the "lowest" group: nine rows.
    g = waitForGroup([](const qcore::OutboundGroup &g) { return g.items_size() == 9 && g.items(0).tag() == "lowest"; });
    ASSERT_TRUE(g);
    // The first configured outbound is built as flags[0] + " p0" by proxiesConfig.
    EXPECT_EQ(g->items(1).tag(), "\U0001F1E9\U0001F1EA p0");
    // The model for the page shows the same rows.
    auto *model = o->outbounds();
    // The page's model must reach the same row count and first tag as the group it follows.
    ASSERT_TRUE(test::waitUntil([&] { return model->rowCount() == 9 && model->tagAt(0) == QStringLiteral("lowest"); }));

    // Select the slowest answering proxy under the delay order: it keeps its row.
    test::run(sort->update(ProxiesSort::delay));
    // Waits until delay order puts the group first and a tested proxy (sortdelay > 0) right after
    // it.
    g = waitForGroup([](const qcore::OutboundGroup &g) { return g.items(0).tag() == "lowest" && g.items(1).sortdelay() > 0; });
    ASSERT_TRUE(g);
    // row ends at the last index with a positive sortdelay, which is the slowest tested proxy
    // under delay order.
    int row = 0;
    for (int i = 0; i < g->items_size(); ++i)
        if (g->items(i).sortdelay() > 0)
            row = i;
    const QString chosen = QString::fromStdString(g->items(row).tag());
    test::run(o->changeProxy(QStringLiteral("select"), chosen));
    // changeProxy has returned, so the kept selection must already be set.
    ASSERT_TRUE(o->keptSelection());
    // Its row in the group as it was when the core confirmed (newer delays may have come meanwhile).
    row = o->keptSelection()->index;
    EXPECT_EQ(o->group()->items(row).tag(), chosen.toStdString());
    EXPECT_EQ(o->group()->selected(), chosen.toStdString());

    // New delays arrive; the chosen row stays where it was while it is selected.
    const auto marked = o->group();
    ASSERT_TRUE(test::run(o->urlTest(QStringLiteral("select"))).has_value());
    // Any new group object counts, whatever its contents.
    const auto later = waitForGroup([&](const qcore::OutboundGroup &g) { return &g != marked.get(); });
    ASSERT_TRUE(later);
    EXPECT_EQ(later->items(row).tag(), chosen.toStdString());

    // Changing the order forgets it.
    test::run(sort->update(ProxiesSort::name));
    ASSERT_TRUE(test::waitUntil([&] { return !o->keptSelection(); }));
}

TEST_F(ProxiesOverviewTest, DelayTestsGiveValidAndFailedDelays)
{
    start();
    // Two answering (p0, p1) and two refused (p2, p3) proxies.
    addProfileWith(1, proxiesConfig(2, 2));
    connect();
    const auto o = overview();
    ASSERT_TRUE(waitForGroup([](const auto &g) { return g.tag() == "select"; }));
    const auto result = test::run(o->urlTest(QStringLiteral("select")));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    const auto g = waitForGroup([](const qcore::OutboundGroup &g) {
        int valid = 0, failed = 0;
        for (const auto *p : test::plainOf(g))
            (isValidDelay(p->urltestdelay()) ? valid : failed) += p->urltestdelay() != 0;
        return valid == 2 && failed == 2;
    });
    ASSERT_TRUE(g);
    for (const auto *p : test::plainOf(*g)) {
        const bool answering = p->tag().ends_with("p0") || p->tag().ends_with("p1");
        // Answering proxies must be ready. Refused ones show as resting or pingFailed, depending
        // on their resting flag.
        EXPECT_EQ(OutboundInfoCard::rowState(*p), answering ? ProxyRowState::ready : p->resting() ? ProxyRowState::resting : ProxyRowState::pingFailed)
            << p->tag();
    }

    // Chosen tags only; an unknown tag is the core's failure, returned and shown.
    const auto toastController = toasts();
    // The error result comes back to the caller, and a toast is shown that names the missing tag.
    const auto unknown = test::run(o->urlTestProxies({QStringLiteral("nowhere")}));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(toastController->showing());
    EXPECT_TRUE(toastController->message().contains(QStringLiteral("nowhere"))) << toastController->message().toStdString();
    // An empty tag list is not an error.
    EXPECT_TRUE(test::run(o->urlTestProxies({})).has_value());
}

TEST_F(ProxiesOverviewTest, ATestWhileStoppedIsAToastAndAReturnedFailure)
{
    // No profile and no connect, so the service is stopped when the test is asked for.
    start();
    const auto o = overview();
    const auto toastController = toasts();
    test::LogCapture logs;
    const auto result = test::run(o->urlTest(QStringLiteral("select")));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(toastController->showing());
    EXPECT_EQ(toastController->kind(), InAppNotificationController::NotificationType::error);
    EXPECT_FALSE(toastController->message().isEmpty());
    EXPECT_TRUE(logs.has(QStringLiteral("error testing group")));

    // A failed selection is the switch-failed toast; nothing is remembered.
    toastController->close();
    // The switch fails while stopped, and no kept selection is recorded.
    test::run(o->changeProxy(QStringLiteral("select"), QStringLiteral("x")));
    EXPECT_FALSE(o->keptSelection());
}

TEST_F(ProxiesOverviewTest, SpeedTestOfThePageTestsTheFastestInTurn)
{
    start();
    // Seven plain proxies: five answering and two refused.
    addProfileWith(1, proxiesConfig(5, 2));
    // With a limit of 3 and the upload direction, the page test measures three proxies' upload
    // speed.
    test::run(container->read(ConfigOptions::uploadTestLimit)->update(3));
    test::run(container->read(ConfigOptions::speedTestDirection)->update(SpeedTestDirection::upload));
    connect();
    const auto o = overview();
    const auto g = waitForGroup([](const qcore::OutboundGroup &g) {
        const auto plain = test::plainOf(g);
        return plain.size() == 7 &&
               std::all_of(plain.begin(), plain.end(), [](auto *p) { return p->urltestdelay() != 0; });
    });
    ASSERT_TRUE(g);
    std::vector<const qcore::OutboundInfo *> candidates;
    // Resting proxies are left out before fastestProxies picks the three it expects to be tested.
    for (const auto *p : test::plainOf(*g))
        if (!p->resting())
            candidates.push_back(p);
    const QStringList expected = fastestProxies(candidates, 3);
    ASSERT_EQ(expected.size(), 3);

    int mostAtOnce = 0;
    QStringList started;
    Subscription watch = container->listen(proxiesOverviewNotifierProvider, [](const auto &, const auto &) {});
    // On every state change, counts the entries that are upload-testing at that moment and keeps
    // the peak in mostAtOnce.
    const auto counter = QObject::connect(o.get(), &Notifier::stateChanged, [&] {
        const auto now = o->group();
        if (!now)
            return;
        int testing = 0;
        for (const auto &p : now->items())
            if (p.uploadtesting()) {
                ++testing;
                if (!started.contains(QString::fromStdString(p.tag())))
                    started << QString::fromStdString(p.tag());
            }
        mostAtOnce = std::max(mostAtOnce, testing);
    });
    test::run(o->speedTestAll());
    // Done once exactly three entries have a nonzero upload speed and none of those is still
    // testing.
    const auto done = waitForGroup([&](const qcore::OutboundGroup &g) {
        int measured = 0;
        for (const auto &p : g.items())
            measured += p.uploadspeed() != 0 && !p.uploadtesting();
        return measured == 3;
    });
    QObject::disconnect(counter);
    ASSERT_TRUE(done);
    for (const auto &p : done->items())
        EXPECT_EQ(p.uploadspeed() > 0, expected.contains(QString::fromStdString(p.tag()))) << p.tag();
    // A peak of at most one means the proxies were tested one after another.
    EXPECT_LE(mostAtOnce, 1);

    // Cleared results are gone.
    test::run(o->clearSpeedTests());
    ASSERT_TRUE(waitForGroup([](const qcore::OutboundGroup &g) {
        return std::none_of(g.items().begin(), g.items().end(), [](const auto &p) { return p.uploadspeed() != 0; });
    }));
}

TEST_F(ProxiesOverviewTest, AGeneratedSubscriptionOfFiftyThousandProxies)
{
    start();
    nlohmann::json outbounds = nlohmann::json::array();
    // Fifty thousand outbounds, tagged node-0 to node-49999.
    for (int i = 0; i < 50'000; ++i)
        // a kind the bundled core lists but does not carry: no v2ray outbound for each of them
        outbounds.push_back({{"type", "hysteria2"}, {"tag", "node-" + std::to_string(i)}, {"server", "127.0.0.1"},
                             {"server_port", 9}, {"password", "p"}});
    const ProfileEntity profile = addProfileWith(1, {{"outbounds", outbounds}});
    // All awake: no start-up pick that tests every one of them.
    test::run(container->read(keepTopNotifierProvider)->wakeAll(profile));
    connect();
    const auto o = overview();
    // 50,001 items: the 50,000 nodes plus one group at index 0. The wait is allowed 60s for a
    // group this size.
    const auto g = waitForGroup([](const qcore::OutboundGroup &g) { return g.items_size() == 50'001; }, 60s);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->items(0).isgroup());
    ASSERT_TRUE(test::waitUntil([&] { return o->outbounds()->rowCount() == 50'001; }));
    // Selects the last node, so the kept selection is checked at the far end of the list.
    test::run(o->changeProxy(QStringLiteral("select"), QStringLiteral("node-49999")));
    ASSERT_TRUE(o->keptSelection());
    EXPECT_EQ(o->group()->selected(), "node-49999");
}

TEST_F(ProxiesOverviewTest, EndedStreamsAreFollowedAgainWithADoublingPause)
{
    start();
    // Drops the started container so it can be rebuilt below with shorter stream timings.
    container.reset();
    const QDir dir(dirPath());
    std::vector<Override> overrides{
        appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
        serviceRunningProvider.overrideWithValue(true),
        appInfoProvider.overrideWithValue(test::testAppInfo()),
        proxiesTimingsProvider.overrideWithValue(ProxiesTimings{20ms, 80ms, 300ms}),
        quorvelCoreServiceProvider.overrideWith([this](Ref &ref) {
            // The engine's client is wrapped as the core interface, but nothing here sets the core
            // service up.
            auto made = std::make_unique<test::EngineCoreInterface>(std::make_shared<CoreClient>(engine->client()));
            return std::make_shared<QuorvelCoreService>(ref.container(), std::move(made));
        }),
    };
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    ASSERT_TRUE(openStore(*container));
    // The core service is never set up: each stream ends at once.
    test::LogCapture logs;
    const auto o = overview();
    const auto main = container->read(mainOutboundsNotifierProvider);
    // Waits until both the proxies stream and the active proxy stream have reached the 80ms pause.
    ASSERT_TRUE(test::waitUntil([&] { return logs.has(QStringLiteral("resubscribing in 0:00:00.080000")) &&
                                             logs.has(QStringLiteral("active proxy stream ended, resubscribing in 0:00:00.080000")); },
                                5s));
    QStringList pauses;
    for (const QString &line : logs.texts())
        if (line.contains(QStringLiteral("proxies stream ended")))
            pauses << line.section(QStringLiteral("resubscribing in "), 1).section(QLatin1Char(' '), 0, 0);
    ASSERT_GE(pauses.size(), 3);
    // The first three pauses double from 20ms.
    EXPECT_EQ(pauses.mid(0, 3), (QStringList{"0:00:00.020000", "0:00:00.040000", "0:00:00.080000"}));
    // With no stream delivering, there is no group and the main outbound list stays empty.
    EXPECT_FALSE(o->group());
    EXPECT_EQ(main->state().value()->items_size(), 0);
}

TEST_F(ProxiesOverviewTest, MainOutboundsPlayTheConnectionCues)
{
    std::vector<HapticImpact> played;
    // Records each haptic cue in played instead of playing it.
    HapticService::setPlayer([&](HapticImpact i) { played.push_back(i); });
    start();
    // A single answering proxy and no refused ones.
    addProfileWith(1, proxiesConfig(1, 0));
    const auto main = container->read(mainOutboundsNotifierProvider);
    // Before connecting, the main outbound list is present but empty.
    EXPECT_EQ(main->state().value()->items_size(), 0);
    connect();
    ASSERT_TRUE(test::waitUntil([&] {
        const auto &list = main->state().value();
        // Waits until the outbound that is active with the chain off has a valid delay, up to 15s.
        return list && isValidDelay(activeOutboundOf(*list, ChainStatus::off).urltestdelay());
    }, 15s));
    // The active outbound is the selector's pick: the "lowest" group, whose own pick answers.
    const auto card = ActiveProxyCardData::from(*main->state().value(), ChainStatus::off, ChainMode::warp);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->groupName, QStringLiteral("lowest"));
    // Exactly one heavy cue is expected once the connection is up.
    ASSERT_TRUE(test::waitUntil([&] { return std::count(played.begin(), played.end(), HapticImpact::heavy) == 1; }));
    // Disconnects; the main outbound list must empty again.
    container->read(connectionNotifierProvider)->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return main->state().value() && main->state().value()->items_size() == 0; }));
    // Clears the player, whose lambda refers to played, a local that ends with this test.
    HapticService::setPlayer({});
}

// A big group that a newer one replaces before its sort began is freed on the pool: emptying tens
// of thousands of outbounds on the event loop would stall a frame.
TEST(ProxiesOverviewGroups, AGroupReplacedWhileWaitingIsFreedOffTheLoop)
{
    // Preferences live in a temporary file, so nothing is shared with other tests.
    QTemporaryDir dir;
    auto opened = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
    ASSERT_TRUE(opened);
    PreferencesStore store(*opened);
    // The scripted repository lets the test push groups to the overview by hand.
    auto repository = std::make_shared<test::ScriptedProxyRepository>();
    ProviderContainer container({
        sharedPreferencesProvider.overrideWithValue(store),
        serviceRunningProvider.overrideWithValue(true),
        proxyRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProxyRepository>(repository)),
    });
    const auto overview = container.read(proxiesOverviewNotifierProvider);
    // Empties the recycler so the count checked below starts from zero.
    while (GroupRecycler::instance().kept() > 0)
        GroupRecycler::instance().take();
    // Builds a "select" group of 3000 items tagged prefix + index, e.g. "a0" to "a2999".
    const auto groupOf = [](const std::string &prefix) {
        qcore::OutboundGroup g;
        g.set_tag("select");
        for (int i = 0; i < 3000; ++i)
            g.add_items()->set_tag(prefix + std::to_string(i));
        return g;
    };

    // Every pool thread held: what is handed to the pool waits, what the loop does happens now.
    QThreadPool &pool = *QThreadPool::globalInstance();
    QSemaphore release;
    std::vector<QFuture<void>> held;
    // One task per pool thread, each blocked on the semaphore, so every later pool job waits.
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        held.push_back(QtConcurrent::run([&release] { release.acquire(); }));
    // Pushes a group, then drains events so all work on the loop is finished before the next step.
    const auto sendAndSettle = [&](const std::string &prefix) {
        repository->groups.add(ProxyGroupResult(groupOf(prefix)));
        test::drainEvents();
    };
    sendAndSettle("a"); // taken to be sorted, on the held pool
    sendAndSettle("b"); // waits for that sort
    sendAndSettle("c"); // replaces it
    // A count of zero means the replaced group has not been handed to the recycler yet, since its
    // freeing waits on the held pool.
    EXPECT_EQ(GroupRecycler::instance().kept(), 0u) << "the replaced group was emptied on the loop";

    // Unblocks every held task at once.
    release.release(int(held.size()));
    // Once the pool runs, the replaced group reaches the recycler.
    EXPECT_TRUE(test::waitUntil([&] { return GroupRecycler::instance().kept() > 0; }));
    // The overview settles on the last group sent, "c".
    ASSERT_TRUE(test::waitUntil([&] { return overview->group() && overview->group()->items(0).tag().starts_with("c"); }));
    // Waits for the held tasks, which refer to release by reference, before it goes out of scope.
    for (auto &f : held)
        f.waitForFinished();
}

} // namespace
} // namespace wendrake
