/*
 * Builds the app's colour looks from a seed colour and blends one look into another. fromSeed
 * keeps only the seed's hue, derives six tonal palettes from it, and gives each colour role a
 * fixed tone for light and for dark. AppTheme wraps a scheme with a page background and a font
 * family. The lerp functions blend two looks channel by channel for animated changes.
 * platformAccentSchemes returns none here, so callers that pass its result fall back to the seed.
 */
#include "app_theme.h"

#include "tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace wendrake {

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    auto channel = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())),
                            static_cast<float>(channel(a.alphaF(), b.alphaF())));
}

} // namespace

AppColorScheme AppColorScheme::fromSeed(QColor seed, bool dark)
{
    const TonalPalette source = TonalPalette::fromColor(seed);
    const double hue = source.hue();
    // The primary palette keeps the seed's hue but takes at least chroma 48, so a greyish seed
    // still gives a coloured primary. A seed of chroma 20 becomes 48, while one of 70 stays 70.
    const TonalPalette p(hue, std::max(48.0, source.chroma()));
    const TonalPalette s(hue, 16);
    // The tertiary hue is the seed's hue turned by 60 degrees and wrapped, so a hue of 330 becomes
    // 30.
    const TonalPalette t(std::fmod(hue + 60, 360), 24);
    const TonalPalette n(hue, 4);
    const TonalPalette nv(hue, 8);
    // The error palette does not depend on the seed; its hue and chroma are fixed.
    const TonalPalette e(25, 84);

    AppColorScheme c;
    c.dark = dark;
    // Each role is (tone in the light scheme, tone in the dark scheme) of its palette.
    auto pick = [dark](const TonalPalette &palette, double light, double darkTone) {
        return palette.tone(dark ? darkTone : light);
    };
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.tertiary = pick(t, 40, 80);
    c.onTertiary = pick(t, 100, 20);
    c.tertiaryContainer = pick(t, 90, 30);
    c.onTertiaryContainer = pick(t, 10, 90);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    c.errorContainer = pick(e, 90, 30);
    c.onErrorContainer = pick(e, 10, 90);
    c.background = pick(n, 98, 6);
    c.onBackground = pick(n, 10, 90);
    c.surface = pick(n, 98, 6);
    c.onSurface = pick(n, 10, 90);
    c.surfaceVariant = pick(nv, 90, 30);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.surfaceDim = pick(n, 87, 6);
    c.surfaceBright = pick(n, 98, 24);
    c.surfaceContainerLowest = pick(n, 100, 4);
    c.surfaceContainerLow = pick(n, 96, 10);
    c.surfaceContainer = pick(n, 94, 12);
    c.surfaceContainerHigh = pick(n, 92, 17);
    c.surfaceContainerHighest = pick(n, 90, 22);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    // Shadow and scrim take tone 0 in both brightnesses rather than a pair of tones.
    c.shadow = n.tone(0);
    c.scrim = n.tone(0);
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    c.inversePrimary = pick(p, 80, 40);
    // Copied after primary is set, so the tint always matches primary.
    c.surfaceTint = c.primary;
    return c;
}

AppColorScheme AppColorScheme::lerp(const AppColorScheme &a, const AppColorScheme &b, double t)
{
    AppColorScheme out;
// The macro expands once per role in WENDRAKE_SCHEME_ROLES, so a role added to that list is
// blended here with no further change.
#define WENDRAKE_SCHEME_LERP(name) out.name = mix(a.name, b.name, t);
    WENDRAKE_SCHEME_ROLES(WENDRAKE_SCHEME_LERP)
#undef WENDRAKE_SCHEME_LERP
    out.dark = t < 0.5 ? a.dark : b.dark;
    return out;
}

ConnectionButtonTheme ConnectionButtonTheme::lerp(const std::optional<ConnectionButtonTheme> &other, double t) const
{
    if (!other)
        return *this;
    ConnectionButtonTheme out;
    out.idleColor = mix(idleColor, other->idleColor, t);
    out.connectedColor = mix(connectedColor, other->connectedColor, t);
    return out;
}

AppThemeData AppThemeData::lerp(const AppThemeData &a, const AppThemeData &b, double t)
{
    // Fields with no blend of their own, such as the font, radii and type sizes, come whole from
    // the nearer end and switch at t 0.5.
    AppThemeData out = t < 0.5 ? a : b;
    out.colorScheme = AppColorScheme::lerp(a.colorScheme, b.colorScheme, t);
    out.scaffoldBackground = mix(a.scaffoldBackground, b.scaffoldBackground, t);
    // b's button theme converts to an optional that is always present here, so the two colours are
    // always blended.
    out.connectionButton = a.connectionButton.lerp(b.connectionButton, t);
    return out;
}

AppThemeData AppTheme::lightTheme(std::optional<AppColorScheme> scheme) const
{
    AppThemeData theme;
    // With no platform scheme, the light look is generated from kThemeSeedColor.
    theme.colorScheme = scheme ? *scheme : AppColorScheme::fromSeed(QColor::fromRgba(kThemeSeedColor), false);
    theme.scaffoldBackground = theme.colorScheme.surface;
    theme.fontFamily = fontFamily;
    return theme;
}

AppThemeData AppTheme::darkTheme(std::optional<AppColorScheme> scheme) const
{
    AppThemeData theme;
    theme.colorScheme = scheme ? *scheme : AppColorScheme::fromSeed(QColor::fromRgba(kThemeSeedColor), true);
    // Black mode replaces only the page background with pure black, and only in the dark look; the
    // scheme's surface colour is unchanged.
    theme.scaffoldBackground = mode == AppThemeMode::black ? QColor(0, 0, 0) : theme.colorScheme.surface;
    theme.fontFamily = fontFamily;
    return theme;
}

QString themeFontFamily(AppLocale locale)
{
    return locale == AppLocale::fa ? QStringLiteral("Shabnam") : QStringLiteral("LXGW Marker Gothic");
}

AccentSchemes platformAccentSchemes()
{
    // No accent colour facility is read on this platform: both looks come from the seed.
    return {};
}

} // namespace wendrake
