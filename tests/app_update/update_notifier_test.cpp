// The update notifier: versions compared, the ignored release, beta updates and the daily
// start-up check over an injected clock.
#include "app_update_fixture.h"
#include "core/preferences/general_preferences.h"

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Each helper reads from the container again, so after build() they reach the newly built notifier
// and store.
class UpdateNotifier : public AppUpdateFixture {
protected:
    std::shared_ptr<AppUpdateNotifier> notifier() { return container->read(appUpdateNotifierProvider); }
    AppUpdateState check() { return run(notifier()->check()); }
    std::optional<RemoteVersionEntity> checkOnStart() { return run(notifier()->checkOnStart()); }
    std::optional<PreferenceValue> stored(const char *key) { return store->get(QString::fromLatin1(key)); }
    // Counts requests for the release list on the loopback server. Tests use it to prove that a
    // check was skipped.
    int requests() { return server.count(QStringLiteral("/releases")); }
};

} // namespace

TEST_F(UpdateNotifier, ComparesWithTheRunningVersion)
{
    struct Case {
        const char *running;
        const char *remote;
        AppUpdateState::Kind expected;
    };
    // Build metadata is ignored, so 1.4.0+9 equals 1.4.0. A running version that does not parse,
    // such as 1.4, gives error rather than available.
    const Case cases[] = {
        {"1.4.0", "1.4.0", AppUpdateState::Kind::notAvailable},
        {"1.4.0", "1.3.9", AppUpdateState::Kind::notAvailable},
        {"1.4.0", "1.4.1", AppUpdateState::Kind::available},
        // A running pre-release is older than its release.
        {"1.4.0-beta.2", "1.4.0", AppUpdateState::Kind::available},
        {"1.4.0+9", "1.4.0", AppUpdateState::Kind::notAvailable},
        {"1.4", "1.5.0", AppUpdateState::Kind::error},
    };
    for (const Case &c : cases) {
        build(runningApp(QString::fromLatin1(c.running)));
        serveReleases({releaseJson(c.remote)});
        const AppUpdateState state = check();
        EXPECT_EQ(state.kind(), c.expected) << c.running << " vs " << c.remote << ": " << state.toString().toStdString();
        // The state returned by check() is also the notifier's current state.
        EXPECT_EQ(notifier()->state(), state);
    }
}

TEST_F(UpdateNotifier, IgnoredUntilANewerOneComes)
{
    serveReleases({releaseJson("1.5.0")});
    const AppUpdateState first = check();
    ASSERT_EQ(first.kind(), AppUpdateState::Kind::available);
    run(notifier()->ignoreRelease(*first.versionInfo()));
    EXPECT_EQ(notifier()->state(), AppUpdateState::ignored(*first.versionInfo()));
    EXPECT_EQ(stored("ignored_release_version"), PreferenceValue(QStringLiteral("1.5.0")));

    // The same release stays ignored on later checks. Even after two spacings, the start-up check
    // offers nothing.
    EXPECT_EQ(check().kind(), AppUpdateState::Kind::ignored);
    now += 2 * AppUpdateNotifier::startCheckSpacingMs;
    EXPECT_FALSE(checkOnStart());

    // A release newer than the ignored one is offered again.
    serveReleases({releaseJson("1.5.1"), releaseJson("1.5.0")});
    const AppUpdateState newer = check();
    ASSERT_EQ(newer.kind(), AppUpdateState::Kind::available);
    EXPECT_EQ(newer.versionInfo()->version, "1.5.1");
}

TEST_F(UpdateNotifier, BetaUpdatesOfferPreReleases)
{
    serveReleases({releaseJson("1.5.0-beta.1"), releaseJson("1.4.0")});
    EXPECT_EQ(check().kind(), AppUpdateState::Kind::notAvailable);
    // Turning on beta updates makes the check include pre-releases, so 1.5.0-beta.1 wins over
    // 1.4.0.
    run(container->read(Preferences::betaUpdates)->update(true));
    const AppUpdateState beta = check();
    ASSERT_EQ(beta.kind(), AppUpdateState::Kind::available);
    EXPECT_EQ(beta.versionInfo()->releaseTag, "1.5.0-beta.1");
}

TEST_F(UpdateNotifier, StoreBuildsNeverCheck)
{
    // A Microsoft Store build never checks. It sends no request and stores no check time.
    build(runningApp(QStringLiteral("1.0.0"), Release::microsoftStore));
    serveReleases({releaseJson("9.0.0")});
    EXPECT_EQ(check().kind(), AppUpdateState::Kind::disabled);
    EXPECT_FALSE(checkOnStart());
    EXPECT_EQ(requests(), 0);
    EXPECT_FALSE(stored("last_update_check"));
}

TEST_F(UpdateNotifier, StartUpCheckAtMostOncePerDay)
{
    serveReleases({releaseJson("1.5.0")});
    const auto found = checkOnStart();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "1.5.0");
    // The start-up check stores the current time from the injected clock.
    EXPECT_EQ(stored("last_update_check"), PreferenceValue(now));

    // One millisecond short of the spacing, the check is skipped. At exactly the spacing it runs
    // again, so the second request happens only then.
    now += AppUpdateNotifier::startCheckSpacingMs - 1;
    EXPECT_FALSE(checkOnStart());
    EXPECT_EQ(requests(), 1);
    now += 1;
    EXPECT_TRUE(checkOnStart());
    EXPECT_EQ(requests(), 2);
}

TEST_F(UpdateNotifier, AStoredTimeInTheFutureWaitsADayPastIt)
{
    serveReleases({releaseJson("1.5.0")});
    // A stored time three spacings ahead is not replaced by the current time. The next check waits
    // until a full spacing past that stored time.
    const qint64 future = now + 3 * AppUpdateNotifier::startCheckSpacingMs;
    run(store->set(QStringLiteral("last_update_check"), future));
    build(runningApp(QStringLiteral("1.4.0")));
    EXPECT_FALSE(checkOnStart());
    now = future + AppUpdateNotifier::startCheckSpacingMs - 1;
    EXPECT_FALSE(checkOnStart());
    EXPECT_EQ(requests(), 0);
    now += 1;
    EXPECT_TRUE(checkOnStart());
}

TEST_F(UpdateNotifier, AFailedStartUpCheckStillWaitsADay)
{
    // A 503 answer still stores the check time, so a failed start-up check also waits a day.
    server.answers[QStringLiteral("/releases")] = Answer{503, {}, "down"};
    EXPECT_FALSE(checkOnStart());
    EXPECT_EQ(notifier()->state().kind(), AppUpdateState::Kind::error);
    EXPECT_EQ(stored("last_update_check"), PreferenceValue(now));
    EXPECT_TRUE(notifier()->state().toString().startsWith(QStringLiteral("AppUpdateState.error(error: AppUpdateFailure.unexpected(")));
}

TEST_F(UpdateNotifier, StatesAlongTheWay)
{
    serveReleases({releaseJson("1.5.0")});
    QStringList seen;
    // Records the name of each state change during one check: checking, then available.
    QObject::connect(notifier().get(), &Notifier::stateChanged, [&] { seen << notifier()->state().name(); });
    check();
    EXPECT_EQ(seen, (QStringList{"checking", "available"}));
}
