// The profile list and its operations end to end: the stand-in engine, profiles in a real SQLite
// file with their configurations on disk, the option store, the toasts and the real dialogs.
#include "connection_fixture.h"

#include "core/notification/in_app_notification_controller.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/preferences_store.h"
#include "features/profile/notifier/profiles_sort_notifier.h"
#include "features/profile/overview/profiles_notifier.h"
#include "features/profile/overview/profiles_page_model.h"
#include "features/profile/worker/foreground_profiles_update_notifier.h"

#include "dialog_window.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

class ProfilesNotifierTest : public test::ConnectionFixture {
protected:
    void SetUp() override
    {
        start();
        toasts = container->read(inAppNotificationControllerProvider);
        toasts->setHostAttached(true);
        // Records the message each time a toast becomes visible. shownToasts collects them for the
        // whole test.
        toastWatch = QObject::connect(toasts.get(), &InAppNotificationController::toastChanged, toasts.get(), [this] {
            if (toasts->showing())
                shownToasts << toasts->message();
        });
        // The callback does nothing. What matters is the subscription held in keep, which TearDown
        // releases.
        keep = container->listen(profilesNotifierProvider, [](const auto &, const auto &) {});
    }
    void TearDown() override
    {
        // Teardown runs in reverse: the toast connection goes first, then the subscription, the
        // dialog window and the controller, and finally the base fixture.
        QObject::disconnect(toastWatch);
        keep = Subscription();
        window.reset();
        toasts.reset();
        ConnectionFixture::TearDown();
    }

    ProfileEntity local(int n, const QString &name, bool active = false)
    {
        LocalProfileEntity p;
        p.id = profileId(n);
        p.active = active;
        p.name = name;
        p.lastUpdate = now();
        // The id comes from profileId(n), so tests can name the same profile by number.
        return storeProfile(ProfileEntity::local(p));
    }
    // A subscription that ran out `daysAgo` days ago.
    ProfileEntity expired(int n, const QString &name, int daysAgo, bool active = false)
    {
        RemoteProfileEntity p = subscriptionProfile(n);
        p.active = active;
        p.name = name;
        const auto expiry = std::chrono::system_clock::now() - std::chrono::days(daysAgo);
        // One up and one down out of 1000 does not exhaust the quota, so expiry is the profile's
        // only reason to be inactive.
        p.subInfo = SubscriptionInfo{1, 1, 1000, IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(expiry), true}};
        return storeProfile(ProfileEntity::remote(p));
    }

    std::shared_ptr<ProfilesNotifier> notifier() { return container->read(profilesNotifierProvider); }
    // The names in the notifier's order, once it has a list.
    QStringList names()
    {
        // A failed wait only records the failure. The list then comes back empty.
        EXPECT_TRUE(waitUntil([&] { return !notifier()->state().isLoading() && notifier()->state().value(); }));
        QStringList out;
        if (const auto &list = notifier()->state().value())
            for (const ProfileEntity &p : *list)
                out << p.name();
        return out;
    }
    // Returns an empty string when the store is missing, the key is absent or the value is not
    // text.
    QString stored(const QString &key)
    {
        const auto store = run(container->future(sharedPreferencesProvider));
        const auto value = store ? store->get(key) : std::nullopt;
        const QString *text = value ? std::get_if<QString>(&*value) : nullptr;
        return text ? *text : QString();
    }

    std::shared_ptr<InAppNotificationController> toasts;
    QStringList shownToasts;
    QMetaObject::Connection toastWatch;
    Subscription keep;
    std::unique_ptr<test::DialogWindow> window;
};

TEST_F(ProfilesNotifierTest, TheChosenOrderIsStoredAndPinnedProfilesComeFirst)
{
    local(1, u"Bravo"_qs, true);
    local(2, u"alpha"_qs);
    const ProfileEntity charlie = local(3, u"charlie"_qs);
    const auto sort = container->read(profilesSortNotifierProvider);
    EXPECT_EQ(sort->state(), (ProfilesSortChoice{ProfilesSort::lastUpdate, SortMode::descending})) << "the default";

    run(sort->changeSort(ProfilesSort::name));
    EXPECT_EQ(stored(u"profiles_sort"_qs), u"name:ascending"_qs);
    EXPECT_TRUE(waitUntil([&] { return notifier()->sort().by == ProfilesSort::name; })) << "a new list in the new order";
    // Sorted by name, "alpha" would come before "Bravo". The active profile still comes first.
    EXPECT_EQ(names(), (QStringList{u"Bravo"_qs, u"alpha"_qs, u"charlie"_qs})) << "the active profile first";

    // A pinned profile follows the active one and comes ahead of the unpinned ones.
    ASSERT_TRUE(run(notifier()->togglePin(charlie)));
    EXPECT_TRUE(waitUntil([&] { return names() == QStringList{u"Bravo"_qs, u"charlie"_qs, u"alpha"_qs}; }))
        << names().join(u", ").toStdString();

    run(container->read(profilesSortNotifierProvider)->toggleMode());
    EXPECT_EQ(stored(u"profiles_sort"_qs), u"name:descending"_qs);
    EXPECT_EQ(container->read(profilesSortNotifierProvider)->state().mode, SortMode::descending);
    // Choosing a sort takes that sort's own direction rather than the current mode. The mode was
    // descending before, and lastUpdate is stored as descending.
    run(container->read(profilesSortNotifierProvider)->changeSort(ProfilesSort::lastUpdate));
    EXPECT_EQ(stored(u"profiles_sort"_qs), u"lastUpdate:descending"_qs);
}

TEST_F(ProfilesNotifierTest, DeletingTheActiveProfileWhileConnectedAbortsFirstAndMovesTheChainOptions)
{
    const ProfileEntity one = local(1, u"one"_qs, true);
    const ProfileEntity two = local(2, u"two"_qs);
    const ProfileEntity three = local(3, u"three"_qs);
    // One option names the profile about to be deleted, and the other names a profile that stays.
    run(container->read(ConfigOptions::extraSecurityProfileId)->update(one.id()));
    run(container->read(ConfigOptions::unblockerProfileId)->update(three.id()));
    ASSERT_TRUE(waitUntil([&] { return names().size() == 3; }));

    const auto connection = container->read(connectionNotifierProvider);
    ASSERT_TRUE(waitUntil([&] { return connection->state().value() && !connection->state().isLoading(); }));
    // Connecting first means the deletion happens while the core is running.
    connection->toggleConnection();
    ASSERT_TRUE(waitUntil([&] { return connection->isRunning(); }));

    // What happened first: the core stopping or the row going.
    QStringList events;
    // Each watcher records its event only the first time it sees it, so the first element of
    // events tells which came first.
    const auto c1 = QObject::connect(connection.get(), &Notifier::stateChanged, [&] {
        if (!connection->isRunning() && !events.contains(u"stopped"_qs))
            events << u"stopped"_qs;
    });
    const auto c2 = QObject::connect(notifier().get(), &Notifier::stateChanged, [&] {
        const auto &list = notifier()->state().value();
        if (list && list->size() == 2 && !events.contains(u"deleted"_qs))
            events << u"deleted"_qs;
    });
    const auto deleted = run(notifier()->deleteProfile(one));
    // The lambdas capture locals by reference, so they are disconnected before the deletion's
    // result is checked.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    ASSERT_TRUE(deleted) << deleted.error().toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return events.contains(u"deleted"_qs); }));
    EXPECT_EQ(events.value(0), u"stopped"_qs) << events.join(u", ").toStdString();
    EXPECT_FALSE(connection->isRunning());
    EXPECT_FALSE(QFile::exists(configFileOf(one.id())));

    const auto list = *notifier()->state().value();
    ASSERT_EQ(list.size(), 2u);
    // The first remaining row, two, becomes active, and the option that named the deleted profile
    // moves to it.
    EXPECT_EQ(list[0].id(), two.id()) << "the first remaining row became active";
    EXPECT_TRUE(list[0].active());
    EXPECT_EQ(container->read(ConfigOptions::extraSecurityProfileId)->state(), std::optional(two.id()));
    EXPECT_EQ(container->read(ConfigOptions::unblockerProfileId)->state(), std::optional(three.id()))
        << "an option naming another profile stays";
    EXPECT_TRUE(waitUntil([&] { return shownToasts.contains(u"Profile deleted"_qs); }));
}

TEST_F(ProfilesNotifierTest, DeletingTheOnlyProfileClearsTheOptionsThatNamedIt)
{
    const ProfileEntity only = local(1, u"only"_qs, true);
    run(container->read(ConfigOptions::unblockerProfileId)->update(only.id()));
    ASSERT_TRUE(run(notifier()->deleteProfile(only)));
    // Once no profile is left, the option that named the deleted one is cleared instead of moved.
    EXPECT_EQ(container->read(ConfigOptions::unblockerProfileId)->state(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return names().isEmpty(); }));
}

TEST_F(ProfilesNotifierTest, ThreeDeletionsWithOneFailingReportTwoOfThree)
{
    const ProfileEntity a = local(1, u"a"_qs, true);
    const ProfileEntity b = local(2, u"b"_qs);
    const ProfileEntity c = local(3, u"c"_qs);
    // A leftover that cannot be removed: the deletion of b fails.
    const QString stuck = QDir(dirPath()).filePath(QStringLiteral("configs/%1.tmp.json").arg(b.id()));
    ASSERT_TRUE(QDir().mkpath(stuck + u"/inside"_qs));
    const int deleted = run(notifier()->deleteProfiles({a, b, c}));
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(waitUntil([&] { return shownToasts.contains(u"2 of 3 profiles deleted"_qs); }))
        << shownToasts.join(u" | ").toStdString();
    EXPECT_FALSE(QFile::exists(configFileOf(a.id())));
    EXPECT_FALSE(QFile::exists(configFileOf(c.id())));
}

TEST_F(ProfilesNotifierTest, RemoveInactiveDeletesOnlyTheCheckedRowsTheActiveOneLast)
{
    // The dialog window exists before the flow starts, so its dialog has a root window to open in.
    window = std::make_unique<test::DialogWindow>();
    const ProfileEntity active = expired(1, u"active and expired"_qs, 2, true);
    const ProfileEntity kept = expired(2, u"kept"_qs, 3);
    const ProfileEntity gone = expired(3, u"gone"_qs, 4);
    // The local profile is never inactive, so the dialog lists the three expired ones.
    local(4, u"local"_qs);
    ASSERT_TRUE(waitUntil([&] { return names().size() == 4; }));

    // The order in which rows leave the list.
    QStringList leaving;
    QStringList present{active.id(), kept.id(), gone.id(), profileId(4)};
    // On each loaded state, compares the ids with the previous ones and appends the ids that
    // disappeared, in the order they left.
    const auto watch = QObject::connect(notifier().get(), &Notifier::stateChanged, [&] {
        const auto &list = notifier()->state().value();
        if (!list || notifier()->state().isLoading())
            return;
        QStringList now;
        for (const ProfileEntity &p : *list)
            now << p.id();
        for (const QString &id : present)
            if (!now.contains(id))
                leaving << id;
        present = now;
    });

    ProfilesPageModel page;
    page.setContainer(container.get());
    auto flow = std::make_shared<bool>(false);
    // The coroutine starts at once. It sets the shared flag when the whole flow, from the dialog
    // to the deletions, has finished.
    [](ProfilesPageModel *p, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await p->removeInactiveFlow();
        *done = true;
    }(&page, flow);
    ASSERT_TRUE(waitUntil([&] { return window->item("inactiveCheck1") != nullptr; }));
    // Gives the dialog time to settle before its texts are read and its controls clicked.
    QTest::qWait(300);
    // Compares only the first 11 characters, since the date that follows depends on how many days
    // ago the profile expired.
    EXPECT_EQ(window->item("inactiveReason0")->property("text").toString().left(11), u"Expired on "_qs);
    // All three inactive rows start checked.
    EXPECT_EQ(window->item("removeInactiveDelete")->property("text").toString(), u"Delete 3"_qs);
    // Unchecking row 1 leaves two checked. The outcome below shows that this row was "kept".
    window->click(window->item("inactiveCheck1"));
    ASSERT_TRUE(waitUntil([&] { return window->item("removeInactiveDelete")->property("text") == u"Delete 2"_qs; }));
    window->click(window->item("removeInactiveDelete"));
    ASSERT_TRUE(waitUntil([&] { return *flow; }));
    QObject::disconnect(watch);

    // "gone" leaves before the active profile, which is deleted last.
    EXPECT_EQ(leaving, (QStringList{gone.id(), active.id()})) << "the active profile last";
    EXPECT_EQ(names(), (QStringList{u"kept"_qs, u"local"_qs}));
    EXPECT_TRUE(waitUntil([&] { return shownToasts.contains(u"2 profiles deleted"_qs); }))
        << shownToasts.join(u" | ").toStdString();
}

TEST_F(ProfilesNotifierTest, FindInactiveReadsTheFailingSinceEntries)
{
    RemoteProfileEntity failing = subscriptionProfile(1);
    failing.active = false;
    failing.name = u"failing"_qs;
    // The last update lies 10 days back. A failure entry from 80 h ago is newer than that and past
    // 72 h, so the profile is reported as failing.
    failing.lastUpdate = IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(
                                         std::chrono::system_clock::now() - std::chrono::days(10)),
                                     true};
    storeProfile(ProfileEntity::remote(failing));
    const auto store = run(container->future(sharedPreferencesProvider));
    ASSERT_TRUE(store);
    const QString since = ForegroundProfilesUpdateNotifier::isoLocal(std::chrono::system_clock::now() - 80h);
    // The entry is a JSON object that maps a profile id to the time its failures started.
    run(store->set(ForegroundProfilesUpdateNotifier::failingSinceKey,
                   QStringLiteral("{\"%1\": \"%2\"}").arg(failing.id, since)));
    auto found = run(notifier()->findInactive());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].reason, InactiveReason::updateFailing);

    // An unreadable entry gives nothing, and the action still answers.
    run(store->set(ForegroundProfilesUpdateNotifier::failingSinceKey, u"{\"x\": 3"_qs));
    found = run(notifier()->findInactive());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
}

} // namespace
} // namespace wendrake
