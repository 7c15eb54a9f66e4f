// The background update worker over real subscriptions: due profiles update, lasting failures are
// given up after 72 hours, forced passes report in one toast. The clock is injected, not waited.
#include "profile_actions_fixture.h"

#include "core/preferences/general_preferences.h"
#include "singbox/model/iso_date_time.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::run;
using test::waitUntil;
using Worker = ForegroundProfilesUpdateNotifier;

class ProfileUpdateWorkerTest : public test::ProfileActionsFixture {
protected:
    std::shared_ptr<Worker> worker() { return container->read(foregroundProfilesUpdateNotifierProvider); }
    // Runs one worker pass and requires that it report success.
    void pass() { ASSERT_TRUE(run(worker()->updateProfiles())); }
    // Forces the next pass; without a started scheduler the request stays pending.
    void force() { run(worker()->trigger()); }
    // Reads the persisted map from profile id to failing-since time straight from the preferences
    // store.
    Worker::FailingSince failing() const { return Worker::readFailingSince(*store); }
    // Counts recorded toasts containing "updated", which bulk summaries such as "2 profiles
    // updated" and "1 updated\n2 failed: ..." both contain.
    int bulkToasts() const
    {
        int n = 0;
        for (const QString &t : shownToasts)
            n += t.contains(u"updated"_qs) ? 1 : 0;
        return n;
    }
    static std::chrono::system_clock::time_point lastUpdate(const RemoteProfileEntity &p)
    {
        // Cast to the system clock's duration so the result compares directly with now().
        return std::chrono::time_point_cast<std::chrono::system_clock::duration>(p.lastUpdate.instant);
    }
};

TEST_F(ProfileUpdateWorkerTest, LastingFailureIsGivenUpAfter72HoursAndAForcedPassReportsOnce)
{
    const RemoteProfileEntity due = addRemote(u"/due"_qs, {{"Profile-Update-Interval", "1"}});
    const RemoteProfileEntity plain = addRemote(u"/plain"_qs);
    server.answers[u"/due"_qs].status = 404;

    // Two hours on: the profile with an interval is due, the one without never is.
    clockShift = 2h;
    int downloads = server.count(u"/due"_qs);
    pass();
    EXPECT_GT(server.count(u"/due"_qs), downloads);
    // /plain has no interval, so its only request is still the one made when it was added.
    EXPECT_EQ(server.count(u"/plain"_qs), 1);
    // The expected failing-since is the profile's last update plus its one-hour interval, not the
    // time of this pass.
    const auto since = lastUpdate(due) + 1h;
    EXPECT_EQ(failing(), (Worker::FailingSince{{due.id, since}}));
    test::PreferencesFixture::turn();
    EXPECT_EQ(host->dialogs(), 0);

    // Still tried while less than 72 hours have passed; the failing-since time stays.
    clockShift = 1h + 71h;
    downloads = server.count(u"/due"_qs);
    pass();
    EXPECT_GT(server.count(u"/due"_qs), downloads);
    EXPECT_EQ(failing(), (Worker::FailingSince{{due.id, since}}));

    test::LogCapture logs;
    // At 74h the pass is 73 hours past the failing-since time, so the profile is skipped without a
    // request and the skip is logged.
    clockShift = 1h + 73h;
    downloads = server.count(u"/due"_qs);
    pass();
    EXPECT_EQ(server.count(u"/due"_qs), downloads);
    EXPECT_TRUE(logs.has(QStringLiteral("skipping profile [%1] update: failing since").arg(due.id)));
    clockShift = 1h + 90h;
    pass();
    EXPECT_EQ(server.count(u"/due"_qs), downloads);
    EXPECT_EQ(bulkToasts(), 0);

    // A forced pass updates every remote profile, given up or without interval, and reports once.
    server.answers[u"/due"_qs].status = 200;
    force();
    // No scheduler has been started, so the forced request stays pending until the next pass.
    EXPECT_TRUE(worker()->forceNextRun());
    pass();
    // The forced pass downloads both profiles, /due once more and /plain for the second time,
    // clears the failure map and reports in one success toast.
    EXPECT_EQ(server.count(u"/due"_qs), downloads + 1);
    EXPECT_EQ(server.count(u"/plain"_qs), 2);
    EXPECT_TRUE(failing().empty());
    ASSERT_TRUE(waitUntil([&] { return bulkToasts() == 1; }));
    EXPECT_TRUE(shownToasts.contains(u"2 profiles updated"_qs));
    EXPECT_EQ(toasts->kind(), InAppNotificationController::NotificationType::success);
    test::PreferencesFixture::turn();
    // Another round of events must not add a second summary toast.
    EXPECT_EQ(bulkToasts(), 1);
}

TEST_F(ProfileUpdateWorkerTest, TooSoonPassOnlyStoresItsTimeAndPartialFailureNamesTheFailed)
{
    const RemoteProfileEntity a = addRemote(u"/a"_qs, {{"Profile-Update-Interval", "1"}});
    const RemoteProfileEntity b = addRemote(u"/b"_qs);
    const RemoteProfileEntity c = addRemote(u"/c"_qs);
    clockShift = 2h;
    // The stored last check lies 10 minutes before the shifted now, so the pass below stops as too
    // soon and makes no request.
    ASSERT_TRUE(run(store->set(Worker::updateCheckKey, Worker::isoLocal(now() - 10min))));
    test::LogCapture logs;
    pass();
    EXPECT_TRUE(logs.has(u"too soon! previous run: ["_qs));
    EXPECT_EQ(server.count(u"/a"_qs), 1);
    const auto check = store->get(Worker::updateCheckKey);
    ASSERT_TRUE(check && std::holds_alternative<QString>(*check));
    const auto checked = IsoDateTime::parse(std::get<QString>(*check));
    // The pass records its own start time as local, non-UTC ISO text within 5 seconds of now.
    ASSERT_TRUE(checked && !checked->isUtc);
    EXPECT_LT(std::chrono::abs(now() - checked->instant), 5s);

    // 15 minutes after that stored check, the pass runs: /a is downloaded again, while /b, which
    // has no interval, is not.
    clockShift = 2h + 15min;
    pass();
    EXPECT_EQ(server.count(u"/a"_qs), 2);
    EXPECT_EQ(server.count(u"/b"_qs), 1);

    server.answers[u"/b"_qs].status = 404;
    server.answers[u"/c"_qs].status = 404;
    force();
    pass();
    // Named in list order.
    QStringList failedNames;
    for (const auto &p : profiles())
        if (p.id() == b.id || p.id() == c.id)
            failedNames << p.name();
    // One success and two 404s give an error-kind toast that names the failed profiles in the
    // repository's list order.
    const QString expected = u"1 updated\n2 failed: "_qs + failedNames.join(u", "_qs);
    ASSERT_TRUE(waitUntil([&] { return shownToasts.contains(expected); })) << shownToasts.join(u" | "_qs).toStdString();
    EXPECT_EQ(toasts->kind(), InAppNotificationController::NotificationType::error);
    EXPECT_EQ(failing().size(), 2u);
    EXPECT_EQ(host->dialogs(), 0);
}

TEST_F(ProfileUpdateWorkerTest, UpdateSkippedBecauseOneIsRunningKeepsItsFailingSince)
{
    const RemoteProfileEntity busy = addRemote(u"/busy"_qs, {{"Profile-Update-Interval", "1"}});
    const auto since = lastUpdate(busy) + 1h;
    // Seeds the failure map as JSON text, mapping the profile id to a local ISO time.
    ASSERT_TRUE(run(store->set(Worker::failingSinceKey,
                               QStringLiteral("{\"%1\": \"%2\"}").arg(busy.id, Worker::isoLocal(since)))));
    // The answer is held, so the update below stays loading while the forced pass runs.
    server.answers[u"/busy"_qs].hang = true;
    const auto notifier = container->read(updateProfileNotifierProvider(busy.id));
    auto running = notifier->updateProfile(busy);
    ASSERT_TRUE(notifier->loading());

    force();
    pass();
    // The forced pass skips the busy profile and leaves its entry unchanged, with no summary
    // toast.
    EXPECT_EQ(failing(), (Worker::FailingSince{{busy.id, since}}));
    EXPECT_EQ(bulkToasts(), 0);
    run(std::move(running));
}

TEST_F(ProfileUpdateWorkerTest, NothingRunsBeforeTheIntroAndCompletingItStartsAPassAtOnce)
{
    addRemote(u"/sub"_qs, {{"Profile-Update-Interval", "1"}});
    clockShift = 2h;
    const auto w = worker();
    test::PreferencesFixture::turn();
    // The worker already has a scheduler, but until the intro is completed it is not started and
    // no check time is stored.
    ASSERT_TRUE(w->scheduler());
    EXPECT_FALSE(w->scheduler()->started());
    EXPECT_FALSE(store->contains(Worker::updateCheckKey));

    run(container->read(Preferences::introCompleted)->update(true));
    // Completing the intro starts a pass at once; the second request follows the one made when the
    // profile was added.
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/sub"_qs) == 2 && store->contains(Worker::updateCheckKey); }));
    EXPECT_TRUE(w->scheduler()->started());
}

void settle()
{
    // Several rounds of events let the gated coroutine resume and the task observe its outcome.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A run the test finishes by hand.
class Gate : public QObject {
    Q_OBJECT
public:
    int runs = 0;
    std::optional<bool> outcome;
    // The outcome is stored before emitting, so the resumed coroutine reads it.
    void open(bool ok)
    {
        outcome = ok;
        emit opened();
    }
signals:
    void opened();
};

QCoro::Task<std::expected<void, QString>> gated(Gate *gate)
{
    // Each call counts a run and clears the old outcome, then waits for open to decide success or
    // failure.
    ++gate->runs;
    gate->outcome.reset();
    co_await qCoro(gate, &Gate::opened);
    if (*gate->outcome)
        co_return std::expected<void, QString>();
    co_return std::unexpected(QStringLiteral("failed"));
}

TEST(PeriodicTask, RunsAtOnceThenAfterTheIntervalOrTheTimeOutAfterAFailure)
{
    // Settings named "short" with 500 seconds are refused by create.
    EXPECT_FALSE(PeriodicTask::create(PeriodicTaskSettings{u"short"_qs, 500s}, {}, {}));

    Gate gate;
    auto now = std::chrono::system_clock::now();
    auto created = PeriodicTask::create(Worker::schedulerSettings(), [&gate] { return gated(&gate); },
                                        [&now] { return now; });
    ASSERT_TRUE(created);
    PeriodicTask &task = **created;
    EXPECT_EQ(task.sleep(), 450s);
    // Before start, trigger returns false and nothing runs.
    EXPECT_FALSE(run(task.trigger()));
    EXPECT_EQ(gate.runs, 0);

    task.start();
    // start runs the task at once, at time 0.
    EXPECT_EQ(gate.runs, 1);
    // A run that started less than the time-out ago is still waited for.
    now += 100s;
    EXPECT_FALSE(run(task.trigger()));
    task.look();
    EXPECT_EQ(gate.runs, 1);
    gate.open(true);
    settle();

    // The first run ended at 100 s; no new run at 800 s, and the second starts at 900 s.
    now += 700s;
    task.look();
    EXPECT_EQ(gate.runs, 1);
    now += 100s;
    task.look();
    EXPECT_EQ(gate.runs, 2);

    // A failed run lets the next one start once the time-out has passed since its start.
    gate.open(false);
    settle();
    // The second run started at 900 s and failed; at 1199 s nothing starts, and at 1200 s, 300 s
    // after its start, the third begins.
    now += 299s;
    task.look();
    EXPECT_EQ(gate.runs, 2);
    now += 1s;
    task.look();
    EXPECT_EQ(gate.runs, 3);

    // A run that outlives the time-out is no longer waited for.
    now += 300s;
    task.look();
    EXPECT_EQ(gate.runs, 4);
    gate.open(true);
    settle();
    run(task.stop());
    // After stop no run starts, even 1000 s later.
    now += 1000s;
    task.look();
    EXPECT_EQ(gate.runs, 4);
}

} // namespace
} // namespace wendrake

#include "profile_update_worker_test.moc"
