/*
 * Checks UserOverride's JSON text in both directions. fromStr reads stored objects of any version
 * into the version-three shape, and toStr writes a fixed twelve-key layout that reads back equal.
 * Anything malformed fails as a whole with a prefixed message. The read helper turns a failed or
 * empty result into a test failure plus a default value, so one bad case does not end a
 * table-driven loop.
 */
#include "profile_test_support.h"

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

UserOverride read(const char *text)
{
    auto r = UserOverride::fromStr(QString::fromUtf8(text));
    if (!r) {
        ADD_FAILURE() << text << ": " << r.error().toStdString();
        return {};
    }
    // fromStr succeeds with no value when it is given no text; for a string that is present, that
    // still counts as a failure here.
    if (!*r) {
        ADD_FAILURE() << text << ": no override";
        return {};
    }
    return **r;
}

TEST(UserOverrideTest, StoredObjectsOfEveryVersionMigrateToVersionThree)
{
    UserOverride warpA;
    warpA.name = QStringLiteral("A");
    warpA.extraSecurity = QStringLiteral("warp");
    UserOverride psiphon;
    psiphon.extraSecurity = QStringLiteral("psiphon");
    UserOverride full;
    full.name = QStringLiteral("Mine");
    full.isAutoUpdateDisable = true;
    full.updateInterval = 6;
    full.enableFragment = false;
    full.keepTop = 3;
    full.keepTopQuick = true;
    full.keepTopCountries = QStringList{QStringLiteral("de"), QStringLiteral("nl")};
    full.keepTopPinned = QStringList{};
    full.keepTags = QStringList{QStringLiteral("fast")};
    full.adminPreference = UserAdminPreference::preferNoAdmin;

    // Below version 2, enableWarp maps to extraSecurity warp and enablePsiphon to psiphon, and
    // psiphon wins when both are set. From version 2 on, those keys are ignored. Nulls read as
    // unset, unknown keys are skipped, and updateInterval 6.9 is cut to 6.
    const struct {
        const char *stored;
        UserOverride expected;
    } cases[] = {
        {R"({"enableWarp": true, "name": "A"})", warpA},
        {R"({"enableWarp": true, "enablePsiphon": true})", psiphon},
        {R"({"version": 1, "enableWarp": false, "enablePsiphon": true})", psiphon},
        // The old switches only count below version 2.
        {R"({"version": 2, "enableWarp": true})", UserOverride{}},
        {R"({"version": 3})", UserOverride{}},
        {"{}", UserOverride{}},
        {R"({"version": null, "isAutoUpdateDisable": null, "adminPreference": null})", UserOverride{}},
        // Keys this version does not know are ignored, and a newer version reads as far as it can.
        {R"({"version": 9, "futureKey": {"x": 1}, "name": "A", "extraSecurity": "warp"})", warpA},
        {R"({"name": "Mine", "isAutoUpdateDisable": true, "updateInterval": 6.9, "enableFragment": false,
             "keepTop": 3, "keepTopQuick": true, "keepTopCountries": ["de", "nl"], "keepTopPinned": [],
             "keepTags": ["fast"], "adminPreference": "preferNoAdmin", "version": 3})",
         full},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.stored), c.expected) << c.stored;
}

TEST(UserOverrideTest, WritesAllTwelveKeysInOrderAndReadsItsOwnTextBack)
{
    const UserOverride migrated = read(R"({"enableWarp": true, "name": "A"})");
    const QString text = migrated.toStr();
    // Version comes first and every key is written: unset fields as null, isAutoUpdateDisable as
    // false and adminPreference as the text unset.
    EXPECT_EQ(text, QStringLiteral(R"({"version":3,"name":"A","isAutoUpdateDisable":false,"updateInterval":null,)"
                                   R"("extraSecurity":"warp","enableFragment":null,"keepTop":null,"keepTopQuick":null,)"
                                   R"("keepTopCountries":null,"keepTopPinned":null,"keepTags":null,)"
                                   R"("adminPreference":"unset"})"));
    EXPECT_EQ(read(text.toUtf8().constData()), migrated);

    UserOverride unusual;
    // Quotes, a backslash and non-ASCII text must survive escaping, and an empty string inside
    // keepTags must stay an element.
    unusual.name = QStringLiteral("\"quoted\" ✓ \\ name");
    unusual.keepTags = QStringList{QString(), QStringLiteral("ü")};
    unusual.adminPreference = UserAdminPreference::preferAdmin;
    EXPECT_EQ(read(unusual.toStr().toUtf8().constData()), unusual);
}

TEST(UserOverrideTest, UnreadableTextFailsAsAWholeAndNoneStaysNone)
{
    // No text is a success that holds no override, which is distinct from an error.
    auto none = UserOverride::fromStr(std::nullopt);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    // Each case fails as a whole: the wrong JSON kind, unknown enum text, a non-integer or string
    // version, wrong value types, or numbers out of range.
    for (const char *bad :
         {"", "[]", "null", "3", "{", "not json", R"({"adminPreference": "always"})", R"({"version": 2.5})",
          R"({"version": "3"})", R"({"name": 5})", R"({"isAutoUpdateDisable": "yes"})", R"({"keepTags": ["a", 1]})",
          R"({"keepTopCountries": "de"})", R"({"updateInterval": 1e30})", R"({"keepTop": -99999999999})",
          R"({"enableFragment": 1})"}) {
        auto r = UserOverride::fromStr(QString::fromUtf8(bad));
        EXPECT_FALSE(r.has_value()) << bad;
        if (!r) {
            EXPECT_TRUE(r.error().startsWith(QStringLiteral("user override:"))) << r.error().toStdString();
        }
    }
}

} // namespace
