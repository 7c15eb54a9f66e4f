/*
 * Tests the preference tiles and their pickers in an opened window. Each test starts a tile's pick
 * call and waits for the picker route on top. It then answers the picker by popping a map, with
 * action "choose" plus an index or action "reset", or it dismisses the picker. Next it runs the
 * pending pick to its end and checks the stored preference, the tile's shown text and its chosen
 * signal. Two plain tests, needing no window, pin the locale order and the text scroll timing.
 */
#include "core/theme/theme_preferences.h"
#include "features/common/widget/pref_tiles.h"
#include "features/settings/widget/choice_preference_model.h"
#include "intro_fixture.h"

#include <QSignalSpy>

namespace wendrake {
namespace {

using test::run;
using test::waitUntil;
using namespace std::chrono_literals;

// Each test starts with the window open, so a pick call can push its picker as a route and the
// helpers can read it through topRoute().
class PrefTilesTest : public test::IntroFixture {
protected:
    void SetUp() override
    {
        IntroFixture::SetUp();
        openWindow();
    }
    // Answers the open picker with its row `index`, or with an action.
    void answer(QVariantMap value)
    {
        // The route is pushed after the pick call returns, so the wait comes first; popping with
        // `value` is what the pending pick receives as the answer.
        ASSERT_TRUE(waitUntil([&] { return topRoute() != nullptr; }));
        topRoute()->pop(value);
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return from the function and
    // only compile in functions returning void.
    QStringList pickerLabels()
    {
        // Waits for the view as well as the route, since the labels come from the view's "labels"
        // property and it may not exist yet.
        EXPECT_TRUE(waitUntil([&] { return topRoute() != nullptr && topRoute()->view(); }));
        return topRoute()->view()->property("labels").toStringList();
    }
};

TEST(LocaleOrder, EnglishAndPersianFirstThenTheCatalogue)
{
    const auto &order = localeOrder();
    // Thirty locales, with en and fa first and zhTw last.
    ASSERT_EQ(order.size(), 30u);
    EXPECT_EQ(order[0], AppLocale::en);
    EXPECT_EQ(order[1], AppLocale::fa);
    EXPECT_EQ(order[2], AppLocale::am);
    EXPECT_EQ(order[9], AppLocale::fr);
    EXPECT_EQ(order.back(), AppLocale::zhTw);
}

TEST_F(PrefTilesTest, TheLanguagePickerStoresTheChoiceAndTellsTheCaller)
{
    LocalePrefTileModel tile;
    tile.setContainer(&c());
    QSignalSpy chosen(&tile, &LocalePrefTileModel::chosen);
    // The pick is started but not awaited. It stays pending while its picker is open, so the
    // labels and flags can be read and the answer given before run() drives it to its end.
    auto picking = tile.pickLocale();
    const QStringList labels = pickerLabels();
    ASSERT_EQ(labels.size(), 30);
    EXPECT_EQ(labels[0], localeName(AppLocale::en));
    EXPECT_EQ(labels[1], localeName(AppLocale::fa));
    const QStringList flags = topRoute()->view()->property("flags").toStringList();
    EXPECT_EQ(flags[1], flagCountryCode(AppLocale::fa));
    answer({{QStringLiteral("action"), QStringLiteral("choose")}, {QStringLiteral("index"), 7}}); // de
    run(std::move(picking));
    EXPECT_EQ(locale(), AppLocale::de);
    // The choice is applied and also stored under "locale" as its code text.
    EXPECT_EQ(store->get(QStringLiteral("locale")), PreferenceValue(QStringLiteral("de")));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "de");
    // The subtitle follows the new locale, so it is read from the current preference.
    EXPECT_EQ(tile.subtitle(), localeName(AppLocale::de));

    // Reset picks English; a dismissal changes nothing; neither calls back.
    auto resetting = tile.pickLocale();
    // A reset answer carries no index.
    answer({{QStringLiteral("action"), QStringLiteral("reset")}});
    run(std::move(resetting));
    // Polled, not checked at once.
    EXPECT_TRUE(waitUntil([&] { return locale() == AppLocale::en; }));
    auto dismissed = tile.pickLocale();
    ASSERT_TRUE(waitUntil([&] { return topRoute() != nullptr; }));
    topRoute()->dismiss();
    run(std::move(dismissed));
    EXPECT_EQ(locale(), AppLocale::en);
    // Still the one call from the first pick: neither reset nor dismissal emits chosen.
    EXPECT_EQ(chosen.size(), 1);
}

TEST_F(PrefTilesTest, ThemeAndClosingTilesStoreOnlyAPick)
{
    ThemeModePrefTileModel theme;
    theme.setContainer(&c());
    // With nothing chosen yet the theme reads as system default, shown with the icon "auto".
    EXPECT_EQ(theme.icon(), "auto");
    auto picking = theme.pickMode();
    EXPECT_EQ(pickerLabels(), (QStringList{QStringLiteral("System default"), QStringLiteral("Light mode"),
                                            QStringLiteral("Dark mode"), QStringLiteral("Black mode")}));
    // Index 2 of the four labels is "Dark mode".
    answer({{QStringLiteral("action"), QStringLiteral("choose")}, {QStringLiteral("index"), 2}});
    run(std::move(picking));
    EXPECT_EQ(c().read(themePreferencesProvider)->state(), AppThemeMode::dark);
    EXPECT_EQ(theme.icon(), "dark");
    EXPECT_EQ(theme.subtitle(), "Dark mode");
    auto dismissed = theme.pickMode();
    ASSERT_TRUE(waitUntil([&] { return topRoute() != nullptr; }));
    topRoute()->dismiss();
    run(std::move(dismissed));
    EXPECT_EQ(c().read(themePreferencesProvider)->state(), AppThemeMode::dark);

    ClosingPrefTileModel closing;
    closing.setContainer(&c());
    EXPECT_EQ(closing.subtitle(), "Ask each time");
    auto closeDismissed = closing.pickAction();
    ASSERT_TRUE(waitUntil([&] { return topRoute() != nullptr; }));
    topRoute()->dismiss();
    run(std::move(closeDismissed));
    EXPECT_EQ(c().read(Preferences::actionAtClose)->state(), ActionsAtClosing::ask);
    // Dismissing stores nothing at all, not even the default: the state reads ask and the store
    // has no "action_at_close" key.
    EXPECT_FALSE(store->contains(QStringLiteral("action_at_close")));
}

TEST_F(PrefTilesTest, TheReportingSwitchFollowsTheShownValue)
{
    EnableAnalyticsPrefTileModel tile;
    tile.setContainer(&c());
    // The switch starts off, and each toggle writes the flipped value to "enable_analytics".
    EXPECT_FALSE(tile.checked());
    run(tile.toggleConsent());
    EXPECT_TRUE(tile.checked());
    EXPECT_EQ(store->get(QStringLiteral("enable_analytics")), PreferenceValue(true));
    run(tile.toggleConsent());
    EXPECT_FALSE(tile.checked());
    EXPECT_EQ(store->get(QStringLiteral("enable_analytics")), PreferenceValue(false));
}

TEST_F(PrefTilesTest, TheChoiceTileHandsOnAPickAndResetsThePreference)
{
    // The region is stored first, so the preference handed to the tile already reads tr.
    ASSERT_TRUE(run(store->set(QStringLiteral("region"), QStringLiteral("tr"))));
    ChoicePreferenceModel tile;
    // The tile is configured by name through Qt's property system; container and preference go in
    // as QObject pointers.
    tile.setProperty("container", QVariant::fromValue<QObject *>(&c()));
    tile.setProperty("preference", QVariant::fromValue<QObject *>(c().read(ConfigOptions::region).get()));
    tile.setProperty("title", QStringLiteral("Region"));
    tile.setProperty("choices", IntroPageModel::regionChoices());
    IntroPageModel intro;
    tile.setProperty("labels", intro.regionLabels());
    tile.setProperty("selected", QStringLiteral("tr"));
    tile.setProperty("showFlag", true);
    EXPECT_EQ(tile.selectedLabel(), "Türkiye (tr)");
    EXPECT_EQ(tile.selectedFlag(), "tr");
    QSignalSpy chosen(&tile, &ChoicePreferenceModel::chosen);

    auto picking = tile.pickChoice();
    ASSERT_TRUE(waitUntil([&] { return topRoute() != nullptr && topRoute()->view(); }));
    // Eight choices in the region order; the last one has no flag, so its code is empty.
    EXPECT_EQ(topRoute()->view()->property("flags").toStringList(),
              (QStringList{"ir", "cn", "ru", "af", "id", "tr", "br", ""}));
    // tr stands at index 5 in that list, so the picker opens on it.
    EXPECT_EQ(topRoute()->view()->property("selectedIndex").toInt(), 5);
    answer({{QStringLiteral("action"), QStringLiteral("choose")}, {QStringLiteral("index"), 3}});
    run(std::move(picking));
    ASSERT_EQ(chosen.size(), 1);
    // Index 3 of the list above is "af".
    EXPECT_EQ(chosen[0][0].toString(), "af");
    EXPECT_EQ(region(), Region::tr); // handed on, not stored

    auto resetting = tile.pickChoice();
    answer({{QStringLiteral("action"), QStringLiteral("reset")}});
    run(std::move(resetting));
    // Reset removes the stored key rather than writing a value, and is polled; it also emits no
    // chosen signal.
    EXPECT_TRUE(waitUntil([&] { return !store->contains(QStringLiteral("region")); }));
    EXPECT_EQ(chosen.size(), 1);
}

// Worked case: with 60 of overflow, a period of 8 s splits into a 2 s pause at 0, 2 s of travel to
// 60 at 30 per second, a 2 s pause at 60 and 2 s back. So t=3 gives 30, t=7 gives 30, and t=11
// wraps to t=3. An overflow of zero or less never moves.
TEST(TextScroll, WaitsMovesAndPausesAtBothEnds)
{
    const double overflow = 60; // 2 s of travel each way
    EXPECT_DOUBLE_EQ(TextScrollSupport::period(overflow), 8);
    const std::pair<double, double> at[] = {{0, 0},   {1.9, 0},  {2, 0},   {3, 30},  {4, 60},
                                             {5.9, 60}, {7, 30},  {8, 0},   {9.9, 0}, {11, 30}};
    for (const auto &[t, x] : at)
        EXPECT_NEAR(TextScrollSupport::offset(t, overflow), x, 1e-9) << t;
    EXPECT_EQ(TextScrollSupport::offset(5, 0), 0);
    EXPECT_EQ(TextScrollSupport::offset(5, -10), 0);
}

} // namespace
} // namespace wendrake
