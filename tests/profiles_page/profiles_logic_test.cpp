// The profiles page's rules without a store: inactive profiles, the tile texts, the sort texts,
// the list's diffs and the remove-inactive choice.
#include "core/localization/translations.h"
#include "features/profile/model/profiles_sort.h"
#include "features/profile/overview/inactive_profiles.h"
#include "features/profile/overview/profiles_list_model.h"
#include "features/profile/overview/remove_inactive_selection.h"
#include "features/profile/widget/profile_tile_texts.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A fixed instant that does not depend on the real clock, so every expiry, day count and date
// below is the same on every run.
const Clock::time_point kNow = Clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / 15)) + 12h;

IsoDateTime iso(Clock::time_point t)
{
    return IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(t), true};
}

// By default the last update lies 30 days before kNow, so any failure entry younger than that
// counts as newer than the update.
RemoteProfileEntity remote(const char *id, std::optional<SubscriptionInfo> info = std::nullopt,
                           Clock::time_point lastUpdate = kNow - 30 * 24h)
{
    RemoteProfileEntity p;
    p.id = QString::fromLatin1(id);
    p.name = QStringLiteral("sub ") + p.id;
    p.url = QStringLiteral("https://example.com/") + p.id;
    p.lastUpdate = iso(lastUpdate);
    p.subInfo = info;
    return p;
}

SubscriptionInfo info(std::int64_t up, std::int64_t down, std::int64_t total, Clock::time_point expire)
{
    return SubscriptionInfo{up, down, total, iso(expire)};
}

// One case for the table below. The what field labels the case in failure output.
struct InactiveCase {
    const char *what;
    RemoteProfileEntity profile;
    std::optional<Clock::duration> failingFor; // entry = now - this
    // None means the profile must not be listed at all.
    std::optional<InactiveReason> reason;      // none: not listed
};

TEST(FindInactiveProfiles, ReasonsThresholdsAndOrderOfTests)
{
    const auto later = kNow + 30 * 24h;
    // The cases fix both the 72-hour threshold, where 71 h 59 min is not listed and 72 h is, and
    // the precedence between reasons. Expiry beats an exhausted quota (case e), and an exhausted
    // quota beats failing updates (case i). Failures older than the last update are ignored (case
    // c). An expiry equal to now counts as expired. Used traffic equal to the total, or a total of
    // 0, counts as no traffic.
    const std::vector<InactiveCase> cases{
        {"71 h 59 min of failures", remote("a"), 71h + 59min, std::nullopt},
        {"72 h of failures", remote("b"), 72h, InactiveReason::updateFailing},
        {"failures older than the last update", remote("c", std::nullopt, kNow - 1h), 100h, std::nullopt},
        {"expiry equal to now", remote("d", info(0, 0, 100, kNow)), std::nullopt, InactiveReason::expired},
        {"expired and used up", remote("e", info(60, 40, 100, kNow - 1h)), std::nullopt, InactiveReason::expired},
        {"used equal to total", remote("f", info(60, 40, 100, later)), std::nullopt, InactiveReason::noTraffic},
        {"one byte left", remote("g", info(60, 39, 100, later)), std::nullopt, std::nullopt},
        {"one byte left, failing 72 h", remote("h", info(60, 39, 100, later)), 72h, InactiveReason::updateFailing},
        {"used up and failing", remote("i", info(60, 40, 100, later)), 100h, InactiveReason::noTraffic},
        {"total of 0", remote("j", info(0, 0, 0, later)), std::nullopt, InactiveReason::noTraffic},
        {"placeholder total near 2^63", remote("k", info(INT64_MAX / 2 + 1, INT64_MAX / 2 + 1, INT64_MAX, later)),
         std::nullopt, InactiveReason::noTraffic},
        {"no information, no entry", remote("l"), std::nullopt, std::nullopt},
    };
    for (const InactiveCase &c : cases) {
        // A fresh map for each case, so no failure entry carries over into the next case.
        std::map<QString, Clock::time_point> failing;
        if (c.failingFor)
            failing[c.profile.id] = kNow - *c.failingFor;
        // Only one profile goes in, so the result has zero or one entry.
        const auto found = findInactiveProfiles({ProfileEntity(c.profile)}, failing, kNow);
        if (!c.reason) {
            EXPECT_TRUE(found.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].reason, *c.reason) << c.what;
        EXPECT_EQ(found[0].profile.id, c.profile.id) << c.what;
        // The since value depends on the reason. For failing updates it is the failure entry, for
        // expiry it is the expire instant at clock precision, and for no traffic there is none.
        if (*c.reason == InactiveReason::updateFailing) {
            EXPECT_EQ(found[0].since, std::optional(kNow - *c.failingFor)) << c.what;
        }
        if (*c.reason == InactiveReason::expired) {
            EXPECT_EQ(found[0].since, std::optional(std::chrono::time_point_cast<Clock::duration>(
                                          c.profile.subInfo->expire.instant)))
                << c.what;
        }
        if (*c.reason == InactiveReason::noTraffic) {
            EXPECT_FALSE(found[0].since) << c.what;
        }
    }
}

TEST(FindInactiveProfiles, LocalProfilesNeverAndListOrderKept)
{
    LocalProfileEntity local;
    local.id = QStringLiteral("local");
    local.name = QStringLiteral("local");
    const std::map<QString, Clock::time_point> failing{{QStringLiteral("local"), kNow - 200h},
                                                        {QStringLiteral("z"), kNow - 80h}};
    // The local profile has failed for 200 h and is still not listed. Profile z has failed for 80
    // h, and y has used 1 of a total of 1. The result keeps the input order.
    const auto found = findInactiveProfiles(
        {ProfileEntity(remote("z")), ProfileEntity(local), ProfileEntity(remote("y", info(1, 0, 1, kNow + 1h)))},
        failing, kNow);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].profile.id, u"z"_qs);
    EXPECT_EQ(found[1].profile.id, u"y"_qs);
}

TEST(InactiveReasonText, DatesInTheMediumForm)
{
    const Translations en;
    // The expected date is built with Qt directly in the "MMM d, yyyy" form, so mediumDate can be
    // compared against it.
    const auto date = QLocale(QLocale::English).toString(
        QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(kNow.time_since_epoch()).count())
            .date(),
        u"MMM d, yyyy"_qs);
    EXPECT_EQ(mediumDate(kNow, QLocale(QLocale::English)), date);
    const RemoteProfileEntity p = remote("a");
    // With a since value the text carries the date. Without one, a shorter text without a date is
    // used.
    const struct {
        InactiveEntry entry;
        QString text;
    } cases[] = {
        {{p, InactiveReason::expired, kNow}, u"Expired on "_qs + date},
        {{p, InactiveReason::expired, std::nullopt}, u"Expired"_qs},
        {{p, InactiveReason::noTraffic, std::nullopt}, u"No traffic left"_qs},
        {{p, InactiveReason::updateFailing, kNow}, u"Updates failing since "_qs + date},
        {{p, InactiveReason::updateFailing, std::nullopt}, u"Updates keep failing"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inactiveReasonText(c.entry, en), c.text);
    // German puts the day first, as in "d MMM yyyy".
    EXPECT_EQ(mediumDate(kNow, QLocale(QLocale::German)), QLocale(QLocale::German).toString(QDate(2026, 12, 15), u"d MMM yyyy"_qs));
}

TEST(ProfileTileTexts, RemainingText)
{
    const Translations en;
    // Expiry beats an exhausted quota, and both are flagged true. More than 365 days reads as
    // Unlimited. Days are whole days with the remainder dropped, so 365 days and 5 h gives 365, 25
    // h gives 1 and 3 h gives 0.
    const struct {
        const char *what;
        SubscriptionInfo info;
        RemainingText text;
    } cases[] = {
        {"expired and used up", info(10, 0, 10, kNow - 1s), {u"Expired"_qs, true}},
        {"used up", info(10, 0, 10, kNow + 48h), {u"Out of quota"_qs, true}},
        {"366 days", info(0, 0, 10, kNow + 366 * 24h), {u"Unlimited"_qs, false}},
        {"365 days and hours", info(0, 0, 10, kNow + 365 * 24h + 5h), {u"365 days remaining"_qs, false}},
        {"one day", info(0, 0, 10, kNow + 24h + 1h), {u"1 day remaining"_qs, false}},
        {"last day", info(0, 0, 10, kNow + 3h), {u"0 days remaining"_qs, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remainingText(c.info, kNow, en), c.text) << c.what;
}

TEST(ProfileTileTexts, TrafficTextAndLabel)
{
    const Translations en;
    // gib is 2^30 bytes. An upload of 1 GiB and a download of half that gives "1.5GiB".
    const std::int64_t gib = std::int64_t(1) << 30;
    // The default locale is set to English so numbers format with a dot.
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_EQ(trafficText(info(gib, gib / 2, 10 * gib, kNow)), u"1.5GiB / 10GiB"_qs);
    // A total of exactly kUnlimitedTrafficTotal is still shown as a number. Only totals above it
    // show as ∞.
    EXPECT_EQ(trafficText(info(0, 0, kUnlimitedTrafficTotal, kNow)), u"0GiB / 10240GiB"_qs) << "10 TiB exactly";
    EXPECT_EQ(trafficText(info(0, 0, kUnlimitedTrafficTotal + 1, kNow)), u"∞ GiB"_qs);
    EXPECT_EQ(trafficText(info(0, 0, INT64_MAX, kNow)), u"∞ GiB"_qs);
    EXPECT_TRUE(trafficLabel(info(0, 0, INT64_MAX, kNow), en).endsWith(u" traffic consumed"_qs))
        << "the label stays for an unlimited total";
}

TEST(ProfilesSortTexts, NamesAndDirections)
{
    const Translations en;
    EXPECT_EQ(present(ProfilesSort::name, en), u"Alphabetically"_qs);
    EXPECT_EQ(present(ProfilesSort::lastUpdate, en), u"Recently updated"_qs);
    const struct {
        ProfilesSort by;
        SortMode mode;
        QString text;
    } cases[] = {
        {ProfilesSort::name, SortMode::ascending, u"A → Z"_qs},
        {ProfilesSort::name, SortMode::descending, u"Z → A"_qs},
        {ProfilesSort::lastUpdate, SortMode::descending, u"Newest first"_qs},
        {ProfilesSort::lastUpdate, SortMode::ascending, u"Oldest first"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(directionLabel(c.by, en, c.mode), c.text);
}

// The name defaults to the id when none is given.
ProfileTileRow row(const char *id, const char *name = nullptr)
{
    ProfileTileRow r;
    r.id = QString::fromLatin1(id);
    r.name = QString::fromLatin1(name ? name : id);
    return r;
}

TEST(ProfilesListModel, DiffsKeepRowsWithoutAReset)
{
    ProfilesListModel model;
    // Warning mode reports broken model invariants as warnings, so the test itself does not stop
    // on them.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setRows({row("a"), row("b"), row("c"), row("d")});
    // The spies are connected after the first setRows, so they only count signals from the diff.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // "c" pinned to the top, "b" deleted, "e" added, "d" renamed.
    model.setRows({row("c"), row("a"), row("d", "renamed"), row("e")});
    QStringList ids;
    for (const auto &r : model.rows())
        ids << r.id;
    EXPECT_EQ(ids, (QStringList{u"c"_qs, u"a"_qs, u"d"_qs, u"e"_qs}));
    EXPECT_EQ(model.data(model.index(2), ProfilesListModel::NameRole).toString(), u"renamed"_qs);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(changes.count(), 1) << "only the renamed row changed";
}

TEST(RemoveInactiveSelection, AllChosenFirstAnswerInRowOrder)
{
    RemoveInactiveSelection selection;
    // Every row starts out chosen.
    selection.setRows({QVariantMap{{u"id"_qs, u"1"_qs}}, QVariantMap{{u"id"_qs, u"2"_qs}},
                       QVariantMap{{u"id"_qs, u"3"_qs}}});
    EXPECT_EQ(selection.chosen(), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
    selection.setChosen(u"1"_qs, false);
    selection.setChosen(u"3"_qs, false);
    selection.setChosen(u"1"_qs, true);
    // chosen() follows row order, so re-checking "1" after "3" still lists "1" first.
    EXPECT_EQ(selection.chosen(), (QStringList{u"1"_qs, u"2"_qs})) << "the rows' order, not the clicks'";
    selection.setChosen(u"1"_qs, false);
    selection.setChosen(u"2"_qs, false);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_TRUE(selection.chosen().isEmpty());
}

} // namespace
} // namespace wendrake
