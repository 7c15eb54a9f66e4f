// Keep-top choices stored in the profile database and carried to the stand-in engine.
#include "proxy_fixture.h"

#include "features/profile/data/profile_repository.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Reads profile rows straight through ProfileDao on the database provider, so each check sees what
// the notifier saved rather than what a profile stream has passed on so far.
class KeepTopLiveTest : public test::ProxyFixture {
protected:
    // Yields the stored override, or nullopt when the query gives no result or gives an empty row;
    // callers still test the optional before reaching into it.
    std::optional<UserOverride> storedOverride(const QString &id)
    {
        ProfileDao dao(*container->read(dbProvider));
        const auto row = test::run(dao.getById(id));
        // There are two levels of emptiness: the outer result can be missing, and so can the row
        // it holds.
        if (!row || !*row)
            return std::nullopt;
        return ProfileEntryMapper::toEntity(**row).userOverride();
    }
    // The profile as stored now (the active-profile stream follows a moment later).
    ProfileEntity activeProfile()
    {
        ProfileDao dao(*container->read(dbProvider));
        const auto row = test::run(dao.getById(profileId(1)));
        // A missing row is only recorded as a failure here, since ASSERT_* can only be used in
        // functions returning void.
        EXPECT_TRUE(row && *row);
        return ProfileEntryMapper::toEntity(**row);
    }
};

TEST_F(KeepTopLiveTest, KeepingThreeReconnectsAndTheCoreKeepsThreeAwake)
{
    // The profile is added and connected before the choice is made, so the waits below watch a
    // running group rather than only a stored setting.
    start();
    addProfileWith(1, proxiesConfig(6, 1));
    connect();
    const auto notifier = container->read(keepTopNotifierProvider);
    // set() with only a count stores keepTop 3 and leaves keepTags unset, as the checks after it
    // read back from the row.
    test::run(notifier->set(activeProfile(), 3));
    const auto stored = storedOverride(profileId(1));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->keepTop, 3);
    EXPECT_FALSE(stored->keepTags);

    // After the pick, three proxies stay awake and the others sleep.
    const auto g = waitForGroup([](const qcore::OutboundGroup &g) {
        const auto plain = test::plainOf(g);
        const auto awake = std::count_if(plain.begin(), plain.end(), [](auto *p) { return !p->resting(); });
        // The wait ends only when picking is over, the group's plain members number 7 and exactly
        // 3 of them are not resting; waitForGroup is given 20 seconds and yields an empty result
        // if time runs out.
        return !g.keeptoppicking() && plain.size() == 7 && awake == 3;
    }, 20s);
    ASSERT_TRUE(g);

    // Hand-picked tags replace the count; set brings the count back and clears them.
    const QString tag = QStringLiteral("\U0001F1E9\U0001F1EA p0");
    // setTags stores the one tag beside the unchanged count of 3, yet the core then keeps only one
    // proxy awake, so the tags decide over the count.
    test::run(notifier->setTags(activeProfile(), {tag}));
    EXPECT_EQ(storedOverride(profileId(1))->keepTags, QStringList{tag});
    EXPECT_EQ(storedOverride(profileId(1))->keepTop, 3);
    ASSERT_TRUE(waitForGroup([](const qcore::OutboundGroup &g) {
        const auto plain = test::plainOf(g);
        return std::count_if(plain.begin(), plain.end(), [](auto *p) { return !p->resting(); }) == 1;
    }, 20s));
    // wakeAll stores keepTop -1, the "use all" value, and drops the tags, so the last wait expects
    // all 7 plain members awake.
    test::run(notifier->wakeAll(activeProfile()));
    EXPECT_EQ(storedOverride(profileId(1))->keepTop, -1);
    EXPECT_FALSE(storedOverride(profileId(1))->keepTags);
    ASSERT_TRUE(waitForGroup([](const qcore::OutboundGroup &g) {
        const auto plain = test::plainOf(g);
        return plain.size() == 7 && std::none_of(plain.begin(), plain.end(), [](auto *p) { return p->resting(); });
    }, 20s));
}

TEST_F(KeepTopLiveTest, PinningAPinnedTagSavesNothing)
{
    start();
    ProfileEntity profile = addProfileWith(1, proxiesConfig(1, 0));
    const auto notifier = container->read(keepTopNotifierProvider);
    // Each call acts on the profile it is given, so the profile is read again after every change;
    // passing an older copy works from that copy's pinned list.
    test::run(notifier->setPinned(profile, QStringLiteral("a"), true));
    profile = activeProfile();
    EXPECT_EQ(KeepTopProfile::keepTopPinned(profile), QStringList{"a"});

    // stale still holds the pinned list ["a"] from before "x" was added.
    const ProfileEntity stale = profile;
    test::run(notifier->setPinned(profile, QStringLiteral("x"), true));
    profile = activeProfile();
    EXPECT_EQ(KeepTopProfile::keepTopPinned(profile), (QStringList{"a", "x"}));

    // From the older copy, pinning "a" again or unpinning an absent tag writes nothing: a save
    // would have put that copy's list back.
    test::run(notifier->setPinned(stale, QStringLiteral("a"), true));
    // Neither call changes the stored list, so ["a", "x"] survives even though stale only knows
    // ["a"].
    test::run(notifier->setPinned(stale, QStringLiteral("b"), false));
    EXPECT_EQ(storedOverride(profileId(1))->keepTopPinned, (QStringList{"a", "x"}));
    test::run(notifier->setPinned(profile, QStringLiteral("x"), false));

    // Unpinning keeps the others in their order; the rest of the override stays.
    test::run(notifier->setPinned(activeProfile(), QStringLiteral("b"), true));
    // set() with a count, a flag and countries stores 4, keepTopQuick false and ["DE"], and leaves
    // the pinned list as it was.
    test::run(notifier->set(activeProfile(), 4, false, QStringList{"DE"}));
    test::run(notifier->setPinned(activeProfile(), QStringLiteral("a"), false));
    const auto stored = storedOverride(profileId(1));
    EXPECT_EQ(stored->keepTopPinned, QStringList{"b"});
    EXPECT_EQ(stored->keepTop, 4);
    EXPECT_EQ(stored->keepTopQuick, false);
    EXPECT_EQ(stored->keepTopCountries, QStringList{"DE"});
    // wakeAll resets the count but, as the two checks show, keeps both the countries and the pins.
    test::run(notifier->wakeAll(activeProfile()));
    EXPECT_EQ(storedOverride(profileId(1))->keepTopCountries, QStringList{"DE"});
    EXPECT_EQ(storedOverride(profileId(1))->keepTopPinned, QStringList{"b"});
}

TEST_F(KeepTopLiveTest, CountriesAndPickingWithoutAWindow)
{
    start();
    const std::string us = "\U0001F1FA\U0001F1F8", de = "\U0001F1E9\U0001F1EA", jp = "\U0001F1EF\U0001F1F5",
                      ar = "\U0001F1E6\U0001F1F7";
    nlohmann::json outbounds = nlohmann::json::array();
    int n = 0;
    // Builds 3 + 3 + 3 + 5 = 14 flagged outbounds tagged "<flag> <n>", with n running from 0 to
    // 13, then one tag without a flag, for 15 outbounds in all.
    for (const auto &[flag, count] : std::vector<std::pair<std::string, int>>{{us, 3}, {jp, 3}, {de, 3}, {ar, 5}})
        for (int i = 0; i < count; ++i)
            outbounds.push_back({{"type", "vless"}, {"tag", flag + " " + std::to_string(n++)}});
    outbounds.push_back({{"type", "vless"}, {"tag", "no flag"}});
    const ProfileEntity profile = addProfileWith(1, {{"outbounds", outbounds}});
    const auto notifier = container->read(keepTopNotifierProvider);
    // countries() groups flagged proxies by country and skips the unflagged one, so the counts sum
    // to 14; the largest group, AR with 5, leads.
    const auto countries = test::run(notifier->countries(profile));
    ASSERT_TRUE(countries);
    std::vector<std::pair<QString, int>> expected{{"AR", 5}, {"DE", 3}, {"US", 3}, {"JP", 3}};
    EXPECT_EQ(*countries, expected);

    // The count provider counts every proxy, flagged or not: 14 + 1 = 15.
    const auto count = test::run(container->future(profileProxyCountProvider(profile.id())));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 15);

    // No window: the dialog answers nothing and nothing is stored.
    const auto picked = test::run(notifier->pick(profile));
    // The call itself succeeds; the empty inner value is the dialog's non-answer.
    ASSERT_TRUE(picked);
    EXPECT_FALSE(*picked);
    // This passes whether no override was stored at all or one was stored without tags.
    EXPECT_FALSE(storedOverride(profileId(1)) && storedOverride(profileId(1))->keepTags);

    // A configuration with the wrong kind of list is an error the count holds.
    ProfileEntity broken = addProfileWith(2, {{"outbounds", {{"tag", "x"}}}});
    const auto failed = test::run(container->future(profileProxyCountProvider(broken.id())));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(test::run(notifier->countries(broken)));
}

} // namespace
} // namespace wendrake
