// The keep-tags model's actions and runs over a scripted host: the automatic wake and what a
// close brings back, ping marks, the automatic ping, the three speed-test workers on a clock the
// test moves, and the shown rows as a list model.
#include "features/proxy/keep_top/keep_tags_model.h"
#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Tag and display are the same, and the status is READY. testedAt fills urltesttime; the ping-mark
// test moves it from 10 to 11 to report a new result for one proxy.
qcore::OutboundInfo liveOutbound(const std::string &tag, int delay, qint64 testedAt = 0)
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_tagdisplay(tag);
    o.set_type("VLESS");
    o.set_status(qcore::READY);
    o.set_urltestdelay(delay);
    o.mutable_urltesttime()->set_seconds(testedAt);
    return o;
}

// Unlike the state tests' groupOf, this puts no group entry first, so every item is a proxy.
std::shared_ptr<qcore::OutboundGroup> liveGroupOf(const std::vector<qcore::OutboundInfo> &items)
{
    auto g = std::make_shared<qcore::OutboundGroup>();
    g->set_tag("select");
    for (const auto &o : items)
        *g->add_items() = o;
    return g;
}

// Records what the model asked of its host. asked starts at -1, -1 so a run that never asked shows
// up; target is what askSpeedTest answers, with nullopt meaning no answer; now is the clock the
// model reads.
struct Script {
    int wakes = 0, restores = 0;
    // One entry per urlTest call, holding the tags of that call in order.
    std::vector<QStringList> pinged;
    QStringList speedTested;
    bool pingFails = false;
    std::optional<SpeedTestTarget> target = SpeedTestTarget::shown;
    std::pair<int, int> asked{-1, -1};
    qint64 now = 0;
    std::vector<std::pair<QString, int>> infos;
};

class KeepTagsModelTest : public ::testing::Test {
protected:
    std::unique_ptr<KeepTagsModel> make(const std::vector<std::string> &tags, const QStringList &keep = {})
    {
        std::vector<KeepTagsState::Proxy> proxies;
        for (const auto &t : tags)
            proxies.push_back({QString::fromStdString(t), QStringLiteral("vless")});
        KeepTagsHost host;
        // The host lambdas capture a pointer to the fixture's script, which lives for the whole
        // test, longer than any model made here.
        Script *s = &script;
        // Each host call records itself when it is called and returns a task that is already done,
        // so the counts reflect calls even where the model does not wait on them.
        host.wake = [s]() -> QCoro::Task<void> {
            ++s->wakes;
            return []() -> QCoro::Task<void> { co_return; }();
        };
        host.restore = [s]() -> QCoro::Task<void> {
            ++s->restores;
            return []() -> QCoro::Task<void> { co_return; }();
        };
        // With pingFails set, the call ends in a refused failure; the ping-mark test uses this to
        // see the marks end at once.
        host.urlTest = [s](QStringList tags) -> QCoro::Task<ProxyResult> {
            s->pinged.push_back(tags);
            if (s->pingFails)
                return []() -> QCoro::Task<ProxyResult> {
                    co_return std::unexpected(ProxyFailure::unexpected(Error("refused")));
                }();
            return []() -> QCoro::Task<ProxyResult> { co_return ProxyResult(); }();
        };
        host.speedTest = [s](QString tag) -> QCoro::Task<void> {
            s->speedTested << tag;
            return []() -> QCoro::Task<void> { co_return; }();
        };
        host.askSpeedTest = [s](int chosen, int shown) -> QCoro::Task<std::optional<SpeedTestTarget>> {
            s->asked = {chosen, shown};
            return [](std::optional<SpeedTestTarget> t) -> QCoro::Task<std::optional<SpeedTestTarget>> {
                co_return t;
            }(s->target);
        };
        host.showInfo = [s](qcore::OutboundInfo outbound) {
            s->infos.emplace_back(QString::fromStdString(outbound.tag()), outbound.urltestdelay());
        };
        KeepTagsTimings timings;
        // A 2 ms poll keeps the worker waits short in real time, and 80 ms marks expire well
        // inside the 2 s the ping-mark test waits for them.
        timings.poll = 2ms;
        timings.pingMarks = 80ms;
        timings.now = [s] { return s->now; };
        return std::make_unique<KeepTagsModel>(proxies, keep, std::move(host), std::move(timings));
    }
    // The state reads the new group only on rebuild, so every live update in these tests goes
    // through both calls.
    static void settle(KeepTagsModel &m, KeepTagsState::Group g)
    {
        m.setLive(std::move(g));
        m.rebuild();
    }
    Script script;
};

TEST_F(KeepTagsModelTest, ALongPressShowsTheLiveOutboundOrTheTagAlone)
{
    auto m = make({"a", "b"});
    // a is live with delay 140, so its live outbound is shown. b is in the profile but not live,
    // so it comes with delay 0. A tag outside the profile shows nothing, which leaves two entries.
    settle(*m, liveGroupOf({liveOutbound("a", 140)}));
    m->showInfo(QStringLiteral("a"));
    m->showInfo(QStringLiteral("b"));
    m->showInfo(QStringLiteral("not in the profile"));
    const std::vector<std::pair<QString, int>> expected{{QStringLiteral("a"), 140}, {QStringLiteral("b"), 0}};
    EXPECT_EQ(script.infos, expected);
}

TEST_F(KeepTagsModelTest, WakesOnceWhenProxiesSleepAndACloseBringsBackTheChoice)
{
    auto m = make({"a", "b", "c"});
    EXPECT_EQ(script.wakes, 0); // not live: nothing to wake
    settle(*m, liveGroupOf({liveOutbound("a", 100)}));
    EXPECT_EQ(script.wakes, 1);
    EXPECT_TRUE(m->woke());
    EXPECT_FALSE(m->showBanner());
    // An empty group followed by a return to one live proxy does not wake again, because the wake
    // happens once per model.
    settle(*m, liveGroupOf({}));
    settle(*m, liveGroupOf({liveOutbound("a", 100)}));
    EXPECT_EQ(script.wakes, 1);
    m->close(false);
    EXPECT_EQ(script.restores, 1);
    // A second close restores nothing more.
    m->close(false);
    EXPECT_EQ(script.restores, 1);

    // Chosen with the run button, or never woken: nothing comes back.
    auto chosen = make({"a", "b"});
    settle(*chosen, liveGroupOf({liveOutbound("a", 100)}));
    chosen->close(true);
    auto awake = make({"a"});
    settle(*awake, liveGroupOf({liveOutbound("a", 100)}));
    EXPECT_FALSE(awake->woke());
    awake->close(false);
    // The restore count stays at one, and wakes reach two, from m and chosen; the one-proxy model
    // had nothing asleep, so it never woke.
    EXPECT_EQ(script.restores, 1);
    EXPECT_EQ(script.wakes, 2);
}

TEST_F(KeepTagsModelTest, PingMarksLastUntilANewResultOrTheTimer)
{
    auto m = make({"a", "b", "c"});
    settle(*m, liveGroupOf({liveOutbound("a", 100, 10), liveOutbound("b", 0, 0), liveOutbound("c", 300, 20)}));
    m->flipStatus(KeepTagsStatus::answering); // off: all shown, nothing pinged
    EXPECT_TRUE(script.pinged.empty());
    // Pings every shown row, a, b and c, in one call and marks all three.
    m->ping();
    ASSERT_EQ(script.pinged.size(), 1u);
    EXPECT_EQ(script.pinged[0], (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(m->beingPinged(0) && m->beingPinged(1) && m->beingPinged(2));
    // A new result for a ends its mark; the others wait.
    settle(*m, liveGroupOf({liveOutbound("a", 90, 11), liveOutbound("b", 0, 0), liveOutbound("c", 300, 20)}));
    EXPECT_FALSE(m->beingPinged(0));
    EXPECT_TRUE(m->beingPinged(1));
    // Picks a row whose proxy still carries a mark. If the first shown row is a, whose mark just
    // ended, the second row is taken; otherwise the first.
    const int row = m->rows()->rows().front() == 0 ? 1 : 0;
    EXPECT_TRUE(m->rows()->data(m->rows()->index(row), KeepTagsRows::PingingRole).toBool());
    // A second ping replaces every mark.
    test::run(m->pingTags({2}));
    EXPECT_FALSE(m->beingPinged(1));
    EXPECT_TRUE(m->beingPinged(2));
    EXPECT_TRUE(waitUntil([&] { return m->pingMarks().isEmpty(); }, 2s));

    // A refused test ends the marks at once.
    script.pingFails = true;
    test::run(m->pingTags({0, 1}));
    EXPECT_TRUE(m->pingMarks().isEmpty());
}

TEST_F(KeepTagsModelTest, TurningAnsweringOnPingsTheUntestedLiveOnes)
{
    auto m = make({"🇩🇪 a", "🇩🇪 b", "🇫🇷 c", "asleep", "🇩🇪 d"});
    // Only b has a delay, so a and d are the untested ones that match the filter set below. c is
    // left out by that filter, and asleep is left out because it is not live.
    settle(*m, liveGroupOf({liveOutbound("🇩🇪 a", 0), liveOutbound("🇩🇪 b", 120), liveOutbound("🇫🇷 c", 0), liveOutbound("🇩🇪 d", 0)}));
    m->flipStatus(KeepTagsStatus::answering); // off
    EXPECT_TRUE(script.pinged.empty());
    m->setCountryFilter({QStringLiteral("DE")});
    m->flipStatus(KeepTagsStatus::answering); // on
    ASSERT_EQ(script.pinged.size(), 1u);
    EXPECT_EQ(script.pinged[0], (QStringList{"🇩🇪 a", "🇩🇪 d"}));
    // Flipping the asleep status pings nothing, nor does answering going on with none untested.
    m->flipStatus(KeepTagsStatus::paused);
    m->setCountryFilter({});
    // Answering goes off, and the search " B " matches b despite the spaces and case. Turning
    // answering back on finds b already tested, so the ping count stays at one.
    m->flipStatus(KeepTagsStatus::answering);
    m->setSearch(QStringLiteral(" B "));
    m->flipStatus(KeepTagsStatus::answering);
    EXPECT_EQ(script.pinged.size(), 1u);
}

TEST_F(KeepTagsModelTest, ThreeWorkersTakeTheQueueInOrder)
{
    std::vector<std::string> tags;
    std::vector<qcore::OutboundInfo> live;
    for (int i = 1; i <= 7; ++i) {
        tags.push_back("t" + std::to_string(i));
        live.push_back(liveOutbound(tags.back(), 100));
    }
    auto m = make(tags);
    settle(*m, liveGroupOf(live));
    auto run = m->speedTest();
    // Nothing is chosen and all seven live rows are shown, so the asker gets 0 and 7.
    EXPECT_EQ(script.asked, (std::pair<int, int>{0, 7}));
    ASSERT_TRUE(waitUntil([&] { return script.speedTested.size() == 3; }, 2s));
    // The extra 30 ms shows that no fourth test starts while the clock stands at zero.
    QTest::qWait(30);
    EXPECT_EQ(script.speedTested, (QStringList{"t1", "t2", "t3"}));
    // No testing flag ever: each worker goes on after 4 s.
    script.now = 4'000'000;
    QTest::qWait(30);
    // At exactly four million each worker still waits; one tick past it, the next three tags
    // start.
    EXPECT_EQ(script.speedTested.size(), 3);
    script.now = 4'000'001;
    ASSERT_TRUE(waitUntil([&] { return script.speedTested.size() == 6; }, 2s));
    // 8,000,002 is past 4,000,001 plus four million, so the next round starts t7. The later move
    // to 12,000,003 likewise ends the last wait, so the run returns.
    script.now = 8'000'002;
    ASSERT_TRUE(waitUntil([&] { return script.speedTested.size() == 7; }, 2s));
    EXPECT_EQ(script.speedTested, (QStringList{"t1", "t2", "t3", "t4", "t5", "t6", "t7"}));
    script.now = 12'000'003;
    test::run(std::move(run));
}

TEST_F(KeepTagsModelTest, AWorkerWaitsWhileTheCoreTestsAndAtMostTheLongestLimit)
{
    auto m = make({"a", "b"});
    settle(*m, liveGroupOf({liveOutbound("a", 100), liveOutbound("b", 100)}));
    // The first test starts before speedTestTags returns, so a is recorded at once.
    auto run = m->speedTestTags({0});
    ASSERT_EQ(script.speedTested, QStringList{"a"});
    auto testing = liveOutbound("a", 100);
    testing.set_downloadtesting(true);
    // With downloadtesting set on a, the worker keeps waiting even at sixty million, far past the
    // four million that applies when no flag appears.
    settle(*m, liveGroupOf({testing, liveOutbound("b", 100)}));
    script.now = 60'000'000;
    QTest::qWait(30);
    // The flag went away: the test ended.
    settle(*m, liveGroupOf({liveOutbound("a", 100), liveOutbound("b", 100)}));
    test::run(std::move(run));

    // A flag that never goes away: left to the core after 120 s.
    script.now = 0;
    // Here a's flag comes back and stays, so its worker waits until the clock passes 120,000,000,
    // while b is tested by a second worker.
    auto slow = m->speedTestTags({0, 1});
    settle(*m, liveGroupOf({testing, liveOutbound("b", 100)}));
    script.now = 119'000'000;
    QTest::qWait(30);
    EXPECT_EQ(script.speedTested.size(), 3); // a again and b, from two workers
    script.now = 120'000'001;
    test::run(std::move(slow));
}

TEST_F(KeepTagsModelTest, ClosingOrANewRunStopsWorkersAtTheirNextCheck)
{
    std::vector<std::string> tags;
    std::vector<qcore::OutboundInfo> live;
    for (int i = 1; i <= 8; ++i) {
        tags.push_back("t" + std::to_string(i));
        live.push_back(liveOutbound(tags.back(), 100));
    }
    auto m = make(tags);
    settle(*m, liveGroupOf(live));
    auto first = m->speedTestTags({0, 1, 2, 3, 4, 5});
    ASSERT_EQ(script.speedTested.size(), 3);
    // A new run stops the first run's workers. t7 and t8 start at once, and after the clock passes
    // the wait, the first run ends without starting t4.
    auto second = m->speedTestTags({6, 7});
    EXPECT_EQ(script.speedTested, (QStringList{"t1", "t2", "t3", "t7", "t8"}));
    script.now = 5'000'000;
    test::run(std::move(first));
    EXPECT_EQ(script.speedTested.size(), 5);
    test::run(std::move(second));

    auto third = m->speedTestTags({0, 1, 2, 3, 4});
    EXPECT_EQ(script.speedTested.size(), 8);
    // Closing stops the third run's three workers the same way, so moving the clock starts nothing
    // more.
    m->close(true);
    script.now = 20'000'000;
    test::run(std::move(third));
    EXPECT_EQ(script.speedTested.size(), 8);

    // Chosen: the live chosen tags; no answer: nothing.
    auto n = make(tags, {QStringLiteral("t2"), QStringLiteral("t9")});
    settle(*n, liveGroupOf(live));
    script.target = SpeedTestTarget::chosen;
    script.now = 0;
    auto chosen = n->speedTest();
    EXPECT_EQ(script.asked, (std::pair<int, int>{1, 8}));
    EXPECT_EQ(script.speedTested.last(), "t2");
    script.now = 30'000'000;
    test::run(std::move(chosen));
    script.target.reset();
    // With no answer nothing is tested, so the count stays at nine.
    test::run(n->speedTest());
    EXPECT_EQ(script.speedTested.size(), 9);
}

TEST_F(KeepTagsModelTest, ShownRowsChangeByConsistentDiffs)
{
    std::vector<std::string> tags;
    std::vector<qcore::OutboundInfo> live;
    for (int i = 0; i < 400; ++i) {
        // Every third tag, starting at index 0, gets the other flag. Delays step by 37 modulo 900,
        // so ping order differs from profile order.
        tags.push_back((i % 3 ? "🇩🇪 " : "🇺🇸 ") + std::to_string(i));
        live.push_back(liveOutbound(tags.back(), (i * 37) % 900));
    }
    auto m = make(tags);
    // Both testers fail at once if the row or tray model reports inconsistent change signals while
    // the filters and sort change.
    QAbstractItemModelTester tester(m->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester trayTester(m->tray(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Holds when the list model's rows equal the state's shown indices, in order.
    const auto same = [&] {
        const auto &rows = m->rows()->rows();
        return rows == m->state().shown();
    };
    settle(*m, liveGroupOf(live));
    EXPECT_TRUE(same());
    m->setSort(KeepTagsSort::ping);
    EXPECT_TRUE(same());
    m->setSearch(QStringLiteral("1"));
    EXPECT_TRUE(same());
    // tags[2] is chosen and then left out by the US filter. It still shows while the show-chosen
    // switch is on, so the tray line reads allShown; flipping the switch makes it the tray's one
    // row.
    m->toggle(QString::fromStdString(tags[2]));
    m->setCountryFilter({QStringLiteral("US")});
    EXPECT_TRUE(same());
    EXPECT_EQ(m->trayLine(), "allShown");
    m->flipShowChosen();
    EXPECT_EQ(m->trayLine(), "notShown");
    EXPECT_EQ(m->tray()->count(), 1);
    EXPECT_EQ(m->tray()->data(m->tray()->index(0), KeepTagsRows::TrayNameRole).toString(),
              QString::fromStdString(tags[2]));
    m->setSearch(QString());
    m->setCountryFilter({});
    m->setSort(KeepTagsSort::profile);
    EXPECT_TRUE(same());
    m->selectAll();
    EXPECT_EQ(m->chosenCount(), int(m->state().shown().size()));
    // selectFastest replaces the selection that selectAll made, leaving ten rows chosen.
    m->selectFastest();
    EXPECT_EQ(m->chosenCount(), 10);
    m->clear();
    EXPECT_EQ(m->trayLine(), "chosenHint");
    // The protocol and region menus hand their choices to the filters.
    m->countries()->tick(QStringLiteral("DE"));
    EXPECT_EQ(m->state().countryFilter(), QStringList{"DE"});
    EXPECT_TRUE(m->countries()->hasSelection());
    m->countries()->clear();
    EXPECT_TRUE(m->state().countryFilter().isEmpty());
    EXPECT_TRUE(same());
}

} // namespace
} // namespace wendrake
