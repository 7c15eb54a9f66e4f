// What the speed-test dialog offers and estimates, and the speed figures of the rows and tiles.
#include "core/localization/translations.h"
#include "features/proxy/widget/proxy_tile_logic.h"
#include "features/proxy/widget/speed_test_dialog.h"

#include <gtest/gtest.h>

#include <limits>

namespace wendrake {
namespace {

// Builds a setup as the proxies page does, with `limitFlag` set so the limit applies; the size
// defaults to 1 MB and the direction to upload.
SpeedTestSetup page(int shown, int limit, int size = 1, SpeedTestDirection direction = SpeedTestDirection::upload)
{
    SpeedTestSetup s;
    s.shown = shown;
    s.limitFlag = true;
    s.limit = limit;
    s.size = size;
    s.direction = direction;
    return s;
}

TEST(SpeedTestPlan, ChoicesAndEstimateOfTheExamples)
{
    const Translations t;
    struct Case {
        const char *name;
        SpeedTestSetup setup;
        QList<int> limits;
        int selected;
        bool showLimit;
        QString amount;
        QString detail;
        bool heavy;
    };
    // The picker setup sets no `limitFlag` and has no chosen proxies: 50 MB × 40 × 2 = 4000 MB,
    // and 4000 / 1024 ≈ 3.9 GB.
    SpeedTestSetup picker;
    picker.shown = 40;
    picker.chosen = 0;
    picker.size = 50;
    picker.direction = SpeedTestDirection::both;
    // The limit choices stop below the shown count: 30 proxies offer 5, 10, 20, 12 offer 5 and 10,
    // and one proxy offers none, with the limit hidden. A stored limit at or above the count
    // selects 0 (all), and a stored 7 is added to the list in order.
    const std::vector<Case> cases{
        {"30 proxies, limit 20", page(30, 20), {5, 10, 20}, 20, true, u"≈ 20 MB"_qs,
         u"1 MB through each of the 20 fastest"_qs, false},
        {"12 proxies, limit 20", page(12, 20), {5, 10}, 0, true, u"≈ 12 MB"_qs, u"1 MB through each of 12 proxies"_qs,
         false},
        {"one proxy", page(1, 20, 5), {}, 0, false, u"≈ 5 MB"_qs, u"5 MB through each of 1 proxies"_qs, false},
        {"both, all 30", page(30, 0, 10, SpeedTestDirection::both), {5, 10, 20}, 0, true, u"≈ 600 MB"_qs,
         u"10 MB through each of 30 proxies, down and up"_qs, true},
        {"a limit outside the list", page(100, 7), {5, 7, 10, 20, 50}, 7, true, u"≈ 7 MB"_qs,
         u"1 MB through each of the 7 fastest"_qs, false},
        {"picker, none chosen", picker, {5, 10, 20}, 0, false, u"≈ 3.9 GB"_qs, u"50 MB through each of 40 proxies, down and up"_qs,
         true},
    };
    for (const Case &c : cases) {
        const SpeedTestPlan p = speedTestPlanOf(c.setup);
        EXPECT_EQ(p.limitChoices, c.limits) << c.name;
        EXPECT_EQ(p.effectiveLimit, c.selected) << c.name;
        EXPECT_EQ(p.showLimit, c.showLimit) << c.name;
        EXPECT_EQ(speedTestAmount(p.estimate), c.amount) << c.name;
        EXPECT_EQ(speedTestDetail(t, c.setup, p), c.detail) << c.name;
        EXPECT_EQ(p.heavy, c.heavy) << c.name;
    }
    // The picker offers the shown-or-chosen choice, but the chosen option is disabled while none
    // are chosen.
    const SpeedTestPlan p = speedTestPlanOf(picker);
    EXPECT_TRUE(p.showWhich);
    EXPECT_FALSE(p.chosenEnabled);
}

TEST(SpeedTestPlan, SizesTargetsAndAccent)
{
    // A stored size is inserted in order among the standard sizes; one already in the list, like
    // 10, is not repeated.
    EXPECT_EQ(speedTestPlanOf(page(5, 20, 3)).sizeChoices, (QList<int>{1, 3, 5, 10, 50}));
    EXPECT_EQ(speedTestPlanOf(page(5, 20, 10)).sizeChoices, (QList<int>{1, 5, 10, 50}));
    // A setup not built by `page` sets no `limitFlag`, so choosing the three chosen proxies tests
    // exactly three with no limit.
    SpeedTestSetup s;
    s.shown = 40;
    s.chosen = 3;
    s.target = SpeedTestTarget::chosen;
    const SpeedTestPlan chosen = speedTestPlanOf(s);
    EXPECT_EQ(chosen.count, 3);
    EXPECT_TRUE(chosen.chosenEnabled);
    EXPECT_EQ(chosen.tested, 3);
    EXPECT_EQ(chosen.effectiveLimit, 0); // no limit in the picker

    // With the first flag false the primary colour is returned unchanged; with it true an orange
    // is returned, a lighter one when the second flag is also true.
    const QColor primary(0xFF293CA0);
    EXPECT_EQ(speedTestAccent(false, true, primary), primary);
    EXPECT_EQ(speedTestAccent(true, false, primary), QColor(0xFFEF6C00));
    EXPECT_EQ(speedTestAccent(true, true, primary), QColor(0xFFFFB74D));
    // Heaviness starts at 500 MB: 499 proxies × 1 MB is not heavy, 500 is.
    EXPECT_FALSE(speedTestPlanOf(page(499, 0)).heavy);
    EXPECT_TRUE(speedTestPlanOf(page(500, 0)).heavy);
}

TEST(SpeedTestPlan, AmountAtItsBounds)
{
    // Below 1024 the amount is given in whole MB; from 1024 it is given in GB with one decimal,
    // e.g. 1536 / 1024 = 1.5 GB.
    const std::vector<std::pair<qint64, QString>> cases{
        {0, u"≈ 0 MB"_qs},        {1023, u"≈ 1023 MB"_qs},   {1024, u"≈ 1.0 GB"_qs},
        {1536, u"≈ 1.5 GB"_qs},   {102400, u"≈ 100.0 GB"_qs},
    };
    for (const auto &[mb, text] : cases)
        EXPECT_EQ(speedTestAmount(mb), text) << mb;
    // Huge stored sizes still give a figure.
    EXPECT_TRUE(speedTestAmount(speedTestPlanOf(page(50000, 0, std::numeric_limits<int>::max())).estimate)
                    .endsWith(u" GB"_qs));
}

TEST(SpeedFigures, MbpsAndColoursAtTheirBounds)
{
    // Speeds are bytes per second, multiplied by 8 to give Mbps: 125,000 gives 1 Mbps. Below
    // 125,000 three decimals are shown, so 124,999 still reads "1.000". Below 1,250,000 one
    // decimal is shown, and at or above it whole numbers. The bound applies to the raw speed, not
    // the rounded figure. Halves round up: 10.5 gives 11 and 11.5 gives 12.
    const std::vector<std::pair<qint64, QString>> texts{
        {1, u"0.000"_qs},        {64'000, u"0.512"_qs},  {124'999, u"1.000"_qs}, {125'000, u"1.0"_qs},
        {425'000, u"3.4"_qs},    {1'249'999, u"10.0"_qs}, {1'250'000, u"10"_qs}, {1'312'500, u"11"_qs},
        {1'343'750, u"11"_qs},   {1'437'500, u"12"_qs},
    };
    for (const auto &[speed, text] : texts)
        EXPECT_EQ(formatMbps(speed), text) << speed;
    // Speeds at the ends of 64 bits still give text.
    EXPECT_FALSE(formatMbps(std::numeric_limits<qint64>::max()).isEmpty());

    struct Colour {
        qint64 speed;
        QColor light, dark;
    };
    const QColor green(0xFF4CAF50), lightGreen(0xFF8BC34A), deepOrange(0xFFFF6E40), orange(0xFFFF9800),
        red(0xFFF44336), redAccent(0xFFFF5252);
    // Green from 1,250,000 (10 Mbps) upwards, orange from 250,000 (2 Mbps), and red below that,
    // including negative speeds; the dark flag selects the second colour of each pair.
    const std::vector<Colour> colours{
        {1'250'000, green, lightGreen}, {1'249'999, deepOrange, orange}, {250'000, deepOrange, orange},
        {249'999, red, redAccent},      {-1, red, redAccent},             {std::numeric_limits<qint64>::max(), green, lightGreen},
    };
    for (const Colour &c : colours) {
        EXPECT_EQ(uploadSpeedColor(c.speed, false), c.light) << c.speed;
        EXPECT_EQ(uploadSpeedColor(c.speed, true), c.dark) << c.speed;
    }
}

} // namespace
} // namespace wendrake
