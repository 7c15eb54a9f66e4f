// The keep-top dialog's choices, labels, figures, dots and region search, the country names, the
// footer's derived values and the app bar action's look.
#include "core/localization/l10n.h"
#include "features/proxy/keep_top/country_names.h"
#include "features/proxy/keep_top/keep_top_choices.h"
#include "features/proxy/keep_top/keep_top_footer.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

TEST(KeepTopDialogChoices, CountsPreselectAndLabels)
{
    // The current count is preselected only when it is a usable count below the total (7) or the
    // working-ones value -2; -1, the total itself, 0, -3 and a huge value all fall back to 5.
    EXPECT_EQ(keepTopPreselect(-1, 120), 5);
    EXPECT_EQ(keepTopPreselect(120, 120), 5);
    EXPECT_EQ(keepTopPreselect(-2, 120), -2);
    EXPECT_EQ(keepTopPreselect(7, 120), 7);
    EXPECT_EQ(keepTopPreselect(0, 120), 5);
    EXPECT_EQ(keepTopPreselect(-3, 120), 5);
    EXPECT_EQ(keepTopPreselect(1'000'000'000, 120), 5);

    // Choices are the steps 3, 5, 10, 20, 50 and 100 that fit under the total, plus the current
    // count when it is not a step. So 7 joins at 120 and at 60, 100 drops out at 60, 12 leaves 3,
    // 5 and 10, 4 leaves only 3, and 0 leaves nothing.
    EXPECT_EQ(keepTopChoices(120, 7), (QList<int>{3, 5, 7, 10, 20, 50, 100}));
    EXPECT_EQ(keepTopChoices(60, 7), (QList<int>{3, 5, 7, 10, 20, 50}));
    EXPECT_EQ(keepTopChoices(12, 5), (QList<int>{3, 5, 10}));
    EXPECT_EQ(keepTopChoices(4, 5), (QList<int>{3}));
    EXPECT_EQ(keepTopChoices(0, 5), QList<int>());

    // The labels come from the live English translations, so these strings follow en.json.
    const Translations &t = L10n::instance()->translations();
    EXPECT_EQ(keepTopLabel(t, 10, 300, {}), "Keep the 10 fastest");
    EXPECT_EQ(keepTopLabel(t, -1, 300, {}), "Use all 300");
    EXPECT_EQ(keepTopLabel(t, -2, 300, {}), "Keep working ones");
    // Chosen countries are appended as flags, two spaces after the label and one space between
    // flags.
    EXPECT_EQ(keepTopLabel(t, 10, 300, {QStringLiteral("DE"), QStringLiteral("NL")}),
              QStringLiteral("Keep the 10 fastest  \U0001F1E9\U0001F1EA \U0001F1F3\U0001F1F1"));
}

TEST(KeepTopDialogChoices, FiguresAndDots)
{
    EXPECT_EQ(keepTopFigures(7, 60).text, "7 / 60");
    // -1 and 0 both show the whole total as kept.
    EXPECT_EQ(keepTopFigures(-1, 60).text, "60 / 60");
    EXPECT_EQ(keepTopFigures(0, 60).text, "60 / 60");
    // -2 cannot name a number yet, so the text shows "?", the figure shimmers, and kept is set to
    // the total.
    const KeepTopFigures working = keepTopFigures(-2, 60);
    EXPECT_EQ(working.text, "? / 60");
    EXPECT_TRUE(working.shimmer);
    EXPECT_EQ(working.kept, 60);

    // Dots are capped at 16 and the rest is shown as "+N": 240 - 16 = 224; lit is the keep count,
    // 5.
    const KeepTopDotsShape many = keepTopDots(5, 240);
    EXPECT_EQ(many.dots, 16);
    EXPECT_EQ(many.lit, 5);
    EXPECT_EQ(many.more, "+224");
    // With 4 proxies only 4 dots exist, so a keep of 40 lights all 4 and no "+" text appears.
    const KeepTopDotsShape few = keepTopDots(40, 4);
    EXPECT_EQ(few.dots, 4);
    EXPECT_EQ(few.lit, 4);
    EXPECT_EQ(few.more, "");
    EXPECT_EQ(keepTopDots(-3, 0).dots, 0);
}

TEST(KeepTopRegions, SearchAndOrder)
{
    const QStringList profile{QStringLiteral("AR"), QStringLiteral("DE"), QStringLiteral("US")};
    // With no query the profile's own countries come first in their given order, and other codes
    // fill in after them.
    EXPECT_EQ(regionCandidates(QString(), profile, {}),
              (QStringList{"AR", "DE", "US", "GB", "FR", "CA", "NL", "TR"}));
    // Codes in the third argument lead the list: JP comes first even though the profile lacks it.
    EXPECT_EQ(regionCandidates(QString(), profile, {QStringLiteral("JP"), QStringLiteral("DE")}).first(), "JP");
    // Queries match beyond the bare codes: "uk" finds GB first, and "ger" finds DE; " DE " is
    // trimmed and matches the code.
    EXPECT_EQ(regionCandidates(QStringLiteral("uk"), profile, {}).first(), "GB");
    EXPECT_TRUE(regionCandidates(QStringLiteral("ger"), profile, {}).contains(QStringLiteral("DE")));
    EXPECT_EQ(regionCandidates(QStringLiteral(" DE "), profile, {}).first(), "DE");
    // The result is capped at 30, and a broad query like "a" fills it.
    EXPECT_LE(regionCandidates(QStringLiteral("a"), profile, {}).size(), 30);
    EXPECT_EQ(regionCandidates(QStringLiteral("a"), profile, {}).size(), 30);
    // A query that matches no name and no code gives an empty list.
    EXPECT_TRUE(regionCandidates(QStringLiteral("\U0001F600"), profile, {}).isEmpty());

    // There are 252 codes, sorted from AF to ZW.
    EXPECT_EQ(countryCodes().size(), 252);
    EXPECT_EQ(countryCodes().first(), "AF");
    EXPECT_EQ(countryCodes().last(), "ZW");
    EXPECT_EQ(countryNameOrCode(QStringLiteral("GB")), "United Kingdom");
    EXPECT_EQ(countryNameOrCode(QStringLiteral("CI")), "Cote d'Ivoire");
    EXPECT_EQ(countryNameOrCode(QStringLiteral("XK")), "Kosovo");
    // An unknown code comes back as itself, and an empty code comes back as an empty string.
    EXPECT_EQ(countryNameOrCode(QStringLiteral("ZZ")), "ZZ");
    EXPECT_EQ(countryNameOrCode(QString()), "");
}

// Only the total, keep and awake inputs are set; every other field keeps its default.
KeepTopFooterInput footer(int total, int keep, int awake)
{
    KeepTopFooterInput in;
    in.total = total;
    in.keep = keep;
    in.awake = awake;
    return in;
}

TEST(KeepTopFooterValues, DerivedTable)
{
    // 12 proxies, default keep 5, 5 awake.
    auto v = keepTopFooterValues(footer(12, 5, 5));
    // With 12 proxies, 5 kept and 5 awake, running is 5, the target is 5 and sleeping is 12 - 5 =
    // 7.
    EXPECT_TRUE(v.keeping);
    EXPECT_EQ(v.mode, "top");
    EXPECT_EQ(v.target, 5);
    EXPECT_EQ(v.running, 5);
    EXPECT_EQ(v.sleeping, 7);

    // 4 proxies: nothing kept, and not offered.
    v = keepTopFooterValues(footer(4, 5, 4));
    EXPECT_FALSE(v.keeping);
    // 4 proxies is below the point where keep-top is offered, so the footer shows nothing.
    EXPECT_FALSE(v.shown);

    // 300 proxies, all kept: "All", shown because offered.
    auto in = footer(300, -1, 300);
    // Keeping all 300 is not "keeping"; the footer shows only because offersKeepTop is set.
    in.offersKeepTop = true;
    v = keepTopFooterValues(in);
    EXPECT_FALSE(v.keeping);
    EXPECT_TRUE(v.shown);
    EXPECT_EQ(v.mode, "all");
    EXPECT_EQ(v.running, 300);
    EXPECT_EQ(v.sleeping, 0);

    in.countries = {QStringLiteral("DE")};
    v = keepTopFooterValues(in);
    // Adding countries to a keep of -1 switches the mode to "working".
    EXPECT_TRUE(v.working);
    EXPECT_EQ(v.mode, "working");

    // Too few answer.
    v = keepTopFooterValues(footer(300, 10, 6));
    // 6 awake against a target of 10 marks the footer short.
    EXPECT_TRUE(v.shortOf);
    EXPECT_EQ(v.mode, "short");
    EXPECT_EQ(v.target, 10);

    // While the core tests: what is left to test, no sleeping note, no faster note.
    in = footer(300, 10, 300);
    in.picking = true;
    in.answering = 40;
    in.failing = 10;
    in.fasterOutside = 4;
    v = keepTopFooterValues(in);
    EXPECT_TRUE(v.testing);
    // While picking, the shown number is what is left to test: 300 - 40 answering - 10 failing =
    // 250. The sleeping and faster notes are held back, and "short" is not raised.
    EXPECT_EQ(v.shownNumber, 250);
    EXPECT_EQ(v.sleeping, 0);
    EXPECT_EQ(v.faster, 0);
    EXPECT_FALSE(v.shortOf);

    // Hand-picked while fewer run than the profile has.
    in = footer(300, 10, 20);
    in.hasKeepTags = true;
    v = keepTopFooterValues(in);
    // With hand-picked tags the mode is "chosen" and there is no count target.
    EXPECT_TRUE(v.handPicked);
    EXPECT_EQ(v.mode, "chosen");
    EXPECT_EQ(v.target, 0);

    // The count still loading (total 0) and odd keep values.
    for (const int keep : {0, -3, 1'000'000'000}) {
        // With a total of 0, as while the count loads, no keep value (0, -3 or a billion) turns
        // keep-top on, and sleeping stays 0 instead of going below zero against 3 awake.
        v = keepTopFooterValues(footer(0, keep, 3));
        EXPECT_FALSE(v.keeping) << keep;
        EXPECT_FALSE(v.shown) << keep;
        EXPECT_EQ(v.sleeping, 0) << keep;
    }
}

TEST(KeepTopFooterValues, RunBarAndAction)
{
    // The share is running over total, clamped to at most 1, and 0 when the total is 0: 1 / 400 =
    // 0.025, while 50 / 10 gives 1.
    EXPECT_DOUBLE_EQ(runBarShare(1, 400), 0.025);
    EXPECT_DOUBLE_EQ(runBarShare(200, 400), 0.5);
    EXPECT_DOUBLE_EQ(runBarShare(5, 0), 0);
    EXPECT_DOUBLE_EQ(runBarShare(0, 10), 0);
    EXPECT_DOUBLE_EQ(runBarShare(50, 10), 1);

    // With the first flag false the action is hidden; with 4 proxies and the last flag false it is
    // hidden too.
    EXPECT_FALSE(keepTopActionLook(false, false, 5, 40, true).visible);
    EXPECT_FALSE(keepTopActionLook(true, false, 5, 4, false).visible);
    const auto inForce = keepTopActionLook(true, false, 5, 40, true);
    EXPECT_TRUE(inForce.visible);
    EXPECT_TRUE(inForce.inForce);
    // Keeping all 15 shows the action but not as in force; -2, or the second flag set, puts it in
    // force even at 3 proxies.
    const auto all = keepTopActionLook(true, false, -1, 15, true);
    EXPECT_TRUE(all.visible);
    EXPECT_FALSE(all.inForce);
    EXPECT_TRUE(keepTopActionLook(true, false, -2, 3, false).inForce);
    EXPECT_TRUE(keepTopActionLook(true, true, -1, 3, false).inForce);
}

} // namespace
} // namespace wendrake
