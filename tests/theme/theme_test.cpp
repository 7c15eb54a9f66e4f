/*
 * Tests the theme. They check how a stored theme_mode value maps to a mode, that a changed mode is
 * stored and read back after a restart, how ThemeController decides on dark and animates towards
 * the new look, the font swap for the fa locale, the colour roles built from the seed, and that
 * QML's Theme is the process-wide controller. ThemeTest keeps a PreferencesStore on a file in a
 * temporary folder and builds a ProviderContainer whose shared preferences are overridden with
 * that store. Calling open again reopens the same file, which acts as a restart.
 */
#include "core/localization/locale_preferences.h"
#include "core/localization/translations.h"
#include "core/preferences/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_preferences.h"
#include "core/theme/tonal_palette.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

void qml_register_types_Wendrake();

namespace wendrake {
namespace {

using test::run;

// Distance between two hues on the colour circle, at most 180: for 350 and 10, fmod gives 340 and
// min(340, 20) gives 20.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open()
    {
        container.reset();
        // Reopening the same file inside dir is what lets a later open see the values an earlier
        // store wrote.
        auto opened = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{sharedPreferencesProvider.overrideWithValue(*store)});
    }

    // Reads the mode directly from the preferences provider, with no ThemeController involved.
    AppThemeMode mode() { return container->read(themePreferencesProvider)->state(); }

    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(ThemeTest, MissingKeyFollowsTheInjectedBrightness)
{
    // No theme_mode key is stored yet, so the mode is system and darkness follows setPlatformDark.
    EXPECT_EQ(mode(), AppThemeMode::system);
    ThemeController theme(nullptr);
    theme.setContainer(container.get());
    theme.setPlatformDark(false);
    // The 250 ms waits are longer than the 200 ms transition, so by then theme() has settled on
    // target().
    QTest::qWait(250);
    EXPECT_FALSE(theme.dark());
    theme.setPlatformDark(true);
    // dark() changes at once, while the colours are still moving towards the new target.
    EXPECT_TRUE(theme.dark());
    QTest::qWait(250);
    EXPECT_EQ(theme.theme(), theme.target());
    EXPECT_EQ(theme.theme().scaffoldBackground, theme.theme().colorScheme.surface);
}

TEST_F(ThemeTest, StoredTextsReadExactlyAndAnythingElseIsSystem)
{
    const struct {
        PreferenceValue stored;
        AppThemeMode expected;
    } cases[] = {
        {QStringLiteral("light"), AppThemeMode::light},   {QStringLiteral("dark"), AppThemeMode::dark},
        {QStringLiteral("black"), AppThemeMode::black},   {QStringLiteral("system"), AppThemeMode::system},
        {QStringLiteral("Dark"), AppThemeMode::system},   {QStringLiteral("purple"), AppThemeMode::system},
        {QStringLiteral(""), AppThemeMode::system},       {qint64(2), AppThemeMode::system},
        {true, AppThemeMode::system},
    };
    // Only exact lower-case texts are recognised; "Dark", an empty text, a number and a bool all
    // fall back to system.
    for (const auto &c : cases)
        EXPECT_EQ(themeModeFromStored(c.stored), c.expected);
    EXPECT_EQ(themeModeFromStored(std::nullopt), AppThemeMode::system);
}

TEST_F(ThemeTest, ChangedModeIsStoredAndReadAtTheNextStart)
{
    const auto result = run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::black));
    EXPECT_TRUE(result);
    EXPECT_EQ(mode(), AppThemeMode::black);
    // The mode is stored as the text "black" under theme_mode, the same form that
    // themeModeFromStored reads.
    EXPECT_EQ(store->get(QStringLiteral("theme_mode")), std::optional<PreferenceValue>(QStringLiteral("black")));
    open();
    EXPECT_EQ(mode(), AppThemeMode::black);
}

TEST_F(ThemeTest, BlackIsTheDarkThemeOnABlackPage)
{
    run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::black));
    ThemeController theme(nullptr);
    // The platform is set to light first, so a dark result can only come from the black mode.
    theme.setPlatformDark(false);
    theme.setContainer(container.get());
    EXPECT_TRUE(theme.dark()) << "black is dark even in a light system";
    // Black uses the dark colours but makes the page pure black, while dark uses the scheme's
    // surface colour for the page.
    EXPECT_EQ(theme.target().scaffoldBackground, QColor(0, 0, 0));

    run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::dark));
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.target().scaffoldBackground, theme.target().colorScheme.surface);
    EXPECT_NE(theme.target().scaffoldBackground, QColor(0, 0, 0));
}

TEST_F(ThemeTest, ModeChangeMovesToTheNewLookOverTwoHundredMilliseconds)
{
    ThemeController theme(nullptr);
    theme.setPlatformDark(false);
    theme.setContainer(container.get());
    const AppThemeData light = theme.theme();
    run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::dark));
    // At 90 ms the look is part way through the change, equal to neither the light start nor the
    // target.
    QTest::qWait(90);
    const AppThemeData between = theme.theme();
    EXPECT_NE(between, light);
    EXPECT_NE(between, theme.target());
    // 90 ms plus 200 ms is past the length of the transition, so the animation has finished.
    QTest::qWait(200);
    EXPECT_EQ(theme.theme(), theme.target());
}

TEST_F(ThemeTest, PersianSwitchesTheFontFamily)
{
    ThemeController theme(nullptr);
    theme.setContainer(container.get());
    // The default locale uses one font family; fa switches to another, and any other locale (de
    // here) switches back.
    EXPECT_EQ(theme.fontFamily(), "LXGW Marker Gothic");
    run(container->read(localePreferencesProvider)->changeLocale(AppLocale::fa));
    EXPECT_EQ(theme.fontFamily(), "Shabnam");
    run(container->read(localePreferencesProvider)->changeLocale(AppLocale::de));
    EXPECT_EQ(theme.fontFamily(), "LXGW Marker Gothic");
}

TEST(ThemeTokensTest, BothSchemesComeFromTheSeed)
{
    const QColor seed = QColor::fromRgba(kThemeSeedColor);
    // lchOf gives the CIE lightness l, the chroma c and the hue h in degrees.
    const double seedHue = lchOf(seed).h;
    const AppColorScheme light = AppColorScheme::fromSeed(seed, false);
    const AppColorScheme dark = AppColorScheme::fromSeed(seed, true);
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    // Roles sit at their tones (the CIE lightness) and keep the seed's hue.
    const struct {
        QColor color;
        double tone;
    } tones[] = {{light.primary, 40},       {light.onPrimary, 100},       {light.primaryContainer, 90},
                 {light.surface, 98},       {light.onSurface, 10},        {dark.primary, 80},
                 {dark.onPrimary, 20},      {dark.surface, 6},            {dark.onSurface, 90},
                 {dark.surfaceContainer, 12}};
    // Each role must be within 1 of its tone: light primary near 40, dark primary near 80, and so
    // on.
    for (const auto &t : tones)
        EXPECT_NEAR(lchOf(t.color).l, t.tone, 1.0) << t.color.name().toStdString();
    EXPECT_LT(hueDistance(lchOf(light.primary).h, seedHue), 4);
    EXPECT_LT(hueDistance(lchOf(dark.primaryContainer).h, seedHue), 4);
    EXPECT_GT(lchOf(light.primary).c, 30) << "primary stays colourful";
    EXPECT_LT(lchOf(light.surface).c, 6) << "surfaces are nearly neutral";
    // Surfaces step up in lightness in the dark scheme, down in the light one.
    EXPECT_LT(lchOf(dark.surfaceContainerLow).l, lchOf(dark.surfaceContainerHighest).l);
    EXPECT_GT(lchOf(light.surfaceContainerLow).l, lchOf(light.surfaceContainerHighest).l);

    AppTheme theme{AppThemeMode::system, "Any"};
    // With no accent scheme, the built themes use exactly the seed-derived schemes computed above.
    EXPECT_EQ(theme.lightTheme(std::nullopt).colorScheme, light);
    EXPECT_EQ(theme.darkTheme(std::nullopt).colorScheme, dark);
    AppColorScheme accent = light;
    accent.primary = QColor("#ff0000");
    EXPECT_EQ(theme.lightTheme(accent).colorScheme.primary, QColor("#ff0000")) << "an accent scheme replaces the seed";
    // The connection button colours are compared with fixed values, not with scheme roles.
    EXPECT_EQ(theme.lightTheme(std::nullopt).connectionButton.idleColor, QColor::fromRgba(0xFF4A4D8B));
    EXPECT_EQ(theme.darkTheme(std::nullopt).connectionButton.connectedColor, QColor::fromRgba(0xFF44A334));
}

// The views and the C++ readers of the look (dialog models drawing in the theme's colours) must see
// one instance: a second one would keep its own mode and miss the desktop's brightness.
TEST_F(ThemeTest, TheViewsThemeIsTheProcessInstance)
{
    // Registers the module so the inline QML can import Wendrake and reach the Theme singleton.
    qml_register_types_Wendrake();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Wendrake\nQtObject { property bool dark: Theme.dark }", QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // The C++ side takes the same instance; giving it the container lets the mode changes below
    // reach the view's binding.
    ThemeController *theme = ThemeController::instance();
    theme->setContainer(container.get());
    run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::dark));
    EXPECT_TRUE(view->property("dark").toBool());
    run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::light));
    EXPECT_FALSE(view->property("dark").toBool());
    // The container is detached so the process-wide controller is not left pointing at this
    // fixture's container, which is destroyed after the test.
    theme->setContainer(nullptr);
}

TEST(ThemeTokensTest, ConnectionButtonLerp)
{
    // a keeps the default colours, while b uses a black idle colour and a white connected colour.
    const ConnectionButtonTheme a;
    ConnectionButtonTheme b;
    b.idleColor = QColor(0, 0, 0);
    b.connectedColor = QColor(255, 255, 255);
    // With no other theme, lerp returns a unchanged whatever the factor.
    EXPECT_EQ(a.lerp(std::nullopt, 0.7), a) << "another kind of extension leaves it unchanged";
    EXPECT_EQ(a.lerp(b, 0).idleColor, a.idleColor);
    EXPECT_EQ(a.lerp(b, 1).connectedColor, b.connectedColor);
    const ConnectionButtonTheme half = a.lerp(b, 0.5);
    // At 0.5 each channel lands at the midpoint: idle red halfway to 0, connected green halfway to
    // 1.
    EXPECT_NEAR(half.idleColor.redF(), a.idleColor.redF() / 2, 0.01);
    EXPECT_NEAR(half.connectedColor.greenF(), (a.connectedColor.greenF() + 1) / 2, 0.01);
}

TEST(ThemeTokensTest, ModeLabelsAndDarkness)
{
    const Translations english;
    EXPECT_EQ(present(AppThemeMode::system, english), "System default");
    EXPECT_EQ(present(AppThemeMode::light, english), "Light mode");
    EXPECT_EQ(present(AppThemeMode::dark, english), "Dark mode");
    EXPECT_EQ(present(AppThemeMode::black, english), "Black mode");
    // system follows the platform flag, light ignores it, and black is dark even when the platform
    // is light.
    EXPECT_TRUE(usesDarkTheme(AppThemeMode::system, true));
    EXPECT_FALSE(usesDarkTheme(AppThemeMode::system, false));
    EXPECT_FALSE(usesDarkTheme(AppThemeMode::light, true));
    EXPECT_TRUE(usesDarkTheme(AppThemeMode::black, false));
}

} // namespace
} // namespace wendrake
