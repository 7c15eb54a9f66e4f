// The keep-tags dialog end to end: the keep-top notifier opens it over a real window for a
// profile in a real database, the stand-in engine runs what it chose, and a cancel after the
// wake brings the stored choice back.
#include "proxy_fixture.h"

#include "core/dialog/dialog_notifier.h"
#include "core/router/root_nav_key.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "support/dialog_window.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// The real repository, counting the speed tests asked for.
class CountingRepository : public ProxyRepositoryImpl {
public:
    using ProxyRepositoryImpl::ProxyRepositoryImpl;
    // Records the tag before handing the call to the real repository, so the tests can see which
    // speed tests the dialog started and in what order. The upload override records the same way,
    // so one proxy may appear more than once.
    QCoro::Task<ProxyResult> downloadTest(QString tag, qint64 bytes) override
    {
        tested << tag;
        return ProxyRepositoryImpl::downloadTest(std::move(tag), bytes);
    }
    QCoro::Task<ProxyResult> uploadTest(QString tag, qint64 bytes) override
    {
        tested << tag;
        return ProxyRepositoryImpl::uploadTest(std::move(tag), bytes);
    }
    // Filled in call order by both overrides, with duplicates kept. This is why the cancel test
    // removes duplicates before comparing the head of this list with its queue.
    QStringList tested;
};

class KeepTagsLiveTest : public test::ProxyFixture {
protected:
    void SetUp() override
    {
        ProxyFixture::SetUp();
        // Keeps the repository it builds in counting, so the tests read the recorded tags through
        // the fixture rather than through the container.
        extraOverrides.push_back(proxyRepositoryProvider.overrideWith([this](Ref &ref) -> std::shared_ptr<ProxyRepository> {
            counting = std::make_shared<CountingRepository>(ref.watch(quorvelCoreServiceProvider));
            return counting;
        }));
        // Ignores both counts and answers shown at once, so clicking the speed-test button never
        // waits on a prompt and always targets the shown rows.
        extraOverrides.push_back(keepTagsSpeedTestAskerProvider.overrideWithValue(
            SpeedTestAsker([](int, int) -> QCoro::Task<std::optional<SpeedTestTarget>> {
                co_return SpeedTestTarget::shown;
            })));
        KeepTagsTimings timings = defaultKeepTagsTimings();
        timings.poll = 20ms;
        // The clock moves only when a test writes clock. It stays at zero until the cancel test
        // jumps it to ten million, far past the four million after which the model test's workers
        // stop waiting for a testing flag.
        timings.now = [this] { return clock; };
        extraOverrides.push_back(keepTagsTimingsProvider.overrideWithValue(timings));
    }
    void TearDown() override
    {
        // The window goes before the base teardown, the reverse of connectKeptAtFive, which builds
        // it only after the fixture is connected.
        window.reset();
        ProxyFixture::TearDown();
    }
    // A failed click is a fatal assertion that ends only this helper, with the element name
    // streamed into the failure message.
    void click(const QString &name) { ASSERT_TRUE(window->click(name)) << name.toStdString(); }
    // Reaches the model through the grid found by object name: the grid's model property is a
    // child object whose parent is the KeepTagsModel. Returns null when the grid is absent, its
    // model is unset, or that parent is some other type.
    KeepTagsModel *dialogModel()
    {
        QQuickItem *grid = window->find(QStringLiteral("keepTagsGrid"));
        if (!grid)
            return nullptr;
        auto *rows = grid->property("model").value<QObject *>();
        return rows ? qobject_cast<KeepTagsModel *>(rows->parent()) : nullptr;
    }
    // Reads profile 1 back from the database, so the tests see what was written rather than what a
    // notifier holds. Returns nullopt when the lookup fails or finds no row.
    std::optional<UserOverride> storedOverride()
    {
        ProfileDao dao(*container->read(dbProvider));
        const auto row = test::run(dao.getById(profileId(1)));
        if (!row || !*row)
            return std::nullopt;
        return ProfileEntryMapper::toEntity(**row).userOverride();
    }
    // A missing row is reported as a non-fatal failure before the dereference, so this helper
    // needs profile 1 to have been added first.
    ProfileEntity stored()
    {
        ProfileDao dao(*container->read(dbProvider));
        const auto row = test::run(dao.getById(profileId(1)));
        EXPECT_TRUE(row && *row);
        return ProfileEntryMapper::toEntity(**row);
    }
    // A proxy counts as awake when its resting flag is off. The size of this list is how the tests
    // tell the five kept proxies from all thirty woken.
    QStringList awake(const qcore::OutboundGroup &g)
    {
        QStringList out;
        for (const auto *p : test::plainOf(g))
            if (!p->resting())
                out << QString::fromStdString(p->tag());
        return out;
    }
    // Thirty proxies, kept at five, connected.
    void connectKeptAtFive()
    {
        start();
        addProfileWith(1, proxiesConfig(6, 24));
        const auto notifier = container->read(keepTopNotifierProvider);
        // The keep-five choice is stored before connecting, so the wait below expects the settled
        // group to have exactly five awake and no keep-top picking under way.
        test::run(notifier->set(stored(), 5));
        connect();
        ASSERT_TRUE(waitForGroup([&](const auto &g) { return !g.keeptoppicking() && awake(g).size() == 5; }, 30s));
        // The window is created only once the group has settled, so the dialog that pick opens
        // lands on a ready window.
        window = std::make_unique<test::DialogWindow>(1100, 900);
        ASSERT_TRUE(window->ready());
    }

    // Picks by hand: the dialog opens and wakes every proxy, storing nothing.
    KeepTagsModel *openAndWake(std::optional<QCoro::Task<std::expected<bool, QString>>> &picking)
    {
        // The pick task is started and held without being awaited. It opens the dialog, and the
        // tests later finish it with Run or Cancel, getting true or false back.
        picking.emplace(container->read(keepTopNotifierProvider)->pick(stored()));
        KeepTagsModel *model = dialogModel();
        EXPECT_TRUE(model);
        if (!model)
            return nullptr;
        // All thirty waking while keepTop stays 5 and keepTags stays unset shows that the wake is
        // not stored.
        EXPECT_TRUE(waitForGroup([&](const auto &g) { return awake(g).size() == 30; }, 30s));
        EXPECT_TRUE(model->woke());
        EXPECT_EQ(storedOverride()->keepTop, 5);
        EXPECT_FALSE(storedOverride()->keepTags);
        EXPECT_TRUE(test::waitUntil([&] { return model->live() && model->asleepCount() == 0; }, 10s));
        return model;
    }

    std::unique_ptr<test::DialogWindow> window;
    std::shared_ptr<CountingRepository> counting;
    qint64 clock = 0;
};

TEST_F(KeepTagsLiveTest, ChoosingThreeStoresThemAndTheCoreRunsExactlyThose)
{
    connectKeptAtFive();
    std::optional<QCoro::Task<std::expected<bool, QString>>> picking;
    KeepTagsModel *model = openAndWake(picking);
    ASSERT_TRUE(model);

    const QString a = QStringLiteral("\U0001F1E9\U0001F1EA p0"), b = QStringLiteral("\U0001F1F3\U0001F1F1 p4"),
                  c = QStringLiteral("\U0001F1FA\U0001F1F8 p29");
    // The tags are toggled as c, a, b but stored as a, b, c, which are p0, p4 and p29, so the
    // stored list follows profile order rather than click order.
    for (const QString &tag : {c, a, b})
        model->toggle(tag);
    click(QStringLiteral("keepTagsRun"));
    const auto picked = test::run(std::move(*picking));
    ASSERT_TRUE(picked);
    EXPECT_TRUE(*picked);
    const auto kept = storedOverride();
    EXPECT_EQ(kept->keepTags, (QStringList{a, b, c}));
    EXPECT_EQ(kept->keepTop, 5);
    // Both sides are sorted because the awake list follows the group's order, not the stored
    // order.
    ASSERT_TRUE(waitForGroup([&](const auto &g) {
        QStringList on = awake(g);
        on.sort();
        QStringList want{a, b, c};
        want.sort();
        return on == want;
    }, 30s));
}

TEST_F(KeepTagsLiveTest, CancelAfterTheWakeReconnectsWithTheStoredChoiceAndAClosedRunStops)
{
    connectKeptAtFive();
    std::optional<QCoro::Task<std::expected<bool, QString>>> picking;
    KeepTagsModel *model = openAndWake(picking);
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::waitUntil([&] { return model->canSpeedTest(); }, 10s));
    // The guard turns null when the model is deleted; the wait at the end uses this to see the
    // dialog's model go once the cancel has run.
    const QPointer<KeepTagsModel> alive(model);

    // A speed run of the shown ones: three workers ask, then wait for a testing flag on a clock
    // that stands still.
    model->flipStatus(QStringLiteral("answering"));
    // The queue is taken from the shown live rows before the click, in the order the workers are
    // expected to take them.
    QStringList queue;
    for (int index : model->state().shownLive())
        queue << model->state().tagAt(index);
    click(QStringLiteral("keep-tags-speed-test"));
    // The three workers take the queue from its start (a test the core ran to its end moves its
    // worker on to the next one).
    ASSERT_TRUE(test::waitUntil([&] { return counting->tested.size() >= 3; }, 10s));
    QStringList first = counting->tested;
    first.removeDuplicates();
    EXPECT_EQ(first.mid(0, 3), queue.mid(0, 3));
    click(QStringLiteral("keepTagsCancel"));
    const auto picked = test::run(std::move(*picking));
    ASSERT_TRUE(picked);
    EXPECT_FALSE(*picked);
    // Past the wait for a testing flag: the stopped workers ask for nothing more.
    const qsizetype asked = counting->tested.size();
    // Moving the clock past any wait for a testing flag would let a running worker go on to its
    // next tag. So an unchanged count after 300 ms of 20 ms polls shows that the workers stopped.
    clock = 10'000'000;
    QTest::qWait(300);
    EXPECT_EQ(counting->tested.size(), asked);
    EXPECT_TRUE(test::waitUntil([&] { return !alive; }, 5s));

    // The cancel leaves the stored keep-top at five with no keep-tags, and the group goes back to
    // five awake.
    EXPECT_EQ(storedOverride()->keepTop, 5);
    EXPECT_FALSE(storedOverride()->keepTags);
    ASSERT_TRUE(waitForGroup([&](const auto &g) { return !g.keeptoppicking() && awake(g).size() == 5; }, 30s));
}

} // namespace
} // namespace wendrake
