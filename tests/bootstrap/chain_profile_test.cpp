// The chain hops' profiles over a real database: the active profile by default, a stored id kept,
// a deleted profile's id replaced, no profiles at all.
#include "core/db/db_provider.h"
#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_data_mapper.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/chain/chain_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "core/app_info/app_info.h"
#include "support/test_app_info.h"
#include "support/test_support.h"

#include "../preferences/preferences_fixture.h"

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Each test gets its own provider container whose database file and directories live in the
// fixture's directory.
class ChainProfileTest : public PreferencesFixture {
protected:
    void SetUp() override
    {
        const QDir dir(dirPath());
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            dbProvider.overrideWith([dbFile](Ref &) { return std::make_shared<Db>(dbFile); }),
            appInfoProvider.overrideWithValue(testAppInfo()),
        });
        // The store must open and the app info future must resolve before any test inserts
        // profiles; either failure aborts the test.
        ASSERT_TRUE(openStore(*container));
        ASSERT_TRUE(run(container->future(appInfoProvider)));
    }
    void TearDown() override
    {
        container.reset();
        turn();
    }

    // Puts n in zero-padded hex as the first group of a UUID-shaped id, e.g. 9 gives
    // "00000009-0000-4000-8000-000000000000" and 26 gives "0000001a-…".
    static QString idOf(int n) { return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 16, QLatin1Char('0')); }
    // Inserts a local profile named after n, with the active flag and a last-update time of now
    // cut to microseconds. A failed insert shows up as a failed expectation, and the profile is
    // returned either way.
    ProfileEntity add(int n, bool active)
    {
        LocalProfileEntity local;
        local.id = idOf(n);
        local.active = active;
        local.name = QStringLiteral("profile %1").arg(n);
        local.lastUpdate =
            IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()), true};
        const ProfileEntity profile = ProfileEntity::local(local);
        ProfileDao dao(*container->read(dbProvider));
        EXPECT_TRUE(run(dao.insert(ProfileEntityMapper::toInsertEntry(profile))).has_value());
        return profile;
    }
    // Each chain type has its own option: unblocker or extra security.
    std::optional<QString> stored(ChainType type)
    {
        const auto &option = type == ChainType::unblocker ? ConfigOptions::unblockerProfileId
                                                          : ConfigOptions::extraSecurityProfileId;
        return container->read(option)->state();
    }
    void store(ChainType type, std::optional<QString> id)
    {
        const auto &option = type == ChainType::unblocker ? ConfigOptions::unblockerProfileId
                                                          : ConfigOptions::extraSecurityProfileId;
        run(container->read(option)->update(std::move(id)));
    }
    // The hop's settled value once the option write it caused has been followed.
    std::optional<QString> hop(ChainType type)
    {
        const auto value = run(container->future(chainProfileNotifierProvider(type)));
        EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().message.toStdString());
        // turn() lets the option write caused by the first resolution be followed before the
        // second read. The id comes from that second read, and is none when it errors or holds no
        // profile.
        turn();
        const auto again = run(container->future(chainProfileNotifierProvider(type)));
        if (!again || !*again)
            return std::nullopt;
        return (*again)->id();
    }

    std::unique_ptr<ProviderContainer> container;
};

} // namespace

TEST_F(ChainProfileTest, NoIdStoredTakesTheActiveProfile)
{
    add(1, false);
    add(2, true);
    // Both hops start with no stored id, so each one takes profile 2, the active one, and writes
    // it to its own option.
    for (ChainType type : {ChainType::extraSecurity, ChainType::unblocker}) {
        EXPECT_EQ(hop(type), idOf(2));
        EXPECT_EQ(stored(type), idOf(2));
    }
}

TEST_F(ChainProfileTest, AStoredIdStaysWhenAnotherProfileIsActivated)
{
    add(1, false);
    add(2, true);
    store(ChainType::unblocker, idOf(1));
    EXPECT_EQ(hop(ChainType::unblocker), idOf(1));
    EXPECT_EQ(stored(ChainType::unblocker), idOf(1));
    // Storing the unblocker id leaves the extra-security hop on the active profile.
    EXPECT_EQ(hop(ChainType::extraSecurity), idOf(2)) << "each hop has its own option";
}

TEST_F(ChainProfileTest, ADeletedProfilesIdIsReplacedByTheActiveOne)
{
    add(2, true);
    // No profile with id 9 was ever inserted, so the stored id is stale.
    store(ChainType::extraSecurity, idOf(9));
    EXPECT_EQ(hop(ChainType::extraSecurity), idOf(2));
    EXPECT_EQ(stored(ChainType::extraSecurity), idOf(2));
}

TEST_F(ChainProfileTest, NoProfilesAtAllIsNoneAndNoError)
{
    // With no profiles at all, the stale id 5 must resolve to none rather than an error.
    store(ChainType::unblocker, idOf(5));
    EXPECT_EQ(hop(ChainType::unblocker), std::nullopt);
    EXPECT_EQ(stored(ChainType::unblocker), std::nullopt) << "a stale id is written as none";
    EXPECT_FALSE(container->read(chainProfileNotifierProvider(ChainType::unblocker)).hasError());
}

TEST(ChainType, EnableFollowsTheChainStatus)
{
    EXPECT_TRUE(isEnable(ChainType::unblocker, ChainStatus::unblocker));
    EXPECT_FALSE(isEnable(ChainType::unblocker, ChainStatus::extraSecurity));
    EXPECT_TRUE(isEnable(ChainType::extraSecurity, ChainStatus::extraSecurity));
    for (ChainType type : {ChainType::extraSecurity, ChainType::unblocker}) {
        EXPECT_FALSE(isEnable(type, ChainStatus::off));
        EXPECT_TRUE(isDisable(type, ChainStatus::off));
    }
    // The string form is the type name, a dot and the value name.
    EXPECT_EQ(toString(ChainType::unblocker), QStringLiteral("ChainType.unblocker"));
}
