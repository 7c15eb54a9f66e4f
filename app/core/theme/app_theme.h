#pragma once

#include "core/localization/app_locale.h"
#include "theme_preferences.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wendrake {

// The seed from which both schemes are generated when the platform offers no accent colours.
inline constexpr QRgb kThemeSeedColor = 0xFF293CA0;

#define WENDRAKE_SCHEME_ROLES(X)                                                                                       \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(secondary) X(onSecondary)                     \
    X(secondaryContainer) X(onSecondaryContainer) X(tertiary) X(onTertiary) X(tertiaryContainer)                       \
    X(onTertiaryContainer) X(error) X(onError) X(errorContainer) X(onErrorContainer) X(background) X(onBackground)     \
    X(surface) X(onSurface) X(surfaceVariant) X(onSurfaceVariant) X(surfaceDim) X(surfaceBright)                       \
    X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer) X(surfaceContainerHigh)                       \
    X(surfaceContainerHighest) X(outline) X(outlineVariant) X(shadow) X(scrim) X(inverseSurface) X(onInverseSurface)   \
    X(inversePrimary) X(surfaceTint)

// The colour roles every view reads; Qt's Material style knows only a few of them.
class AppColorScheme {
    Q_GADGET
    QML_VALUE_TYPE(appColorScheme)
#define WENDRAKE_SCHEME_PROPERTY(name) Q_PROPERTY(QColor name MEMBER name)
    WENDRAKE_SCHEME_ROLES(WENDRAKE_SCHEME_PROPERTY)
#undef WENDRAKE_SCHEME_PROPERTY
    Q_PROPERTY(bool dark MEMBER dark)
public:
#define WENDRAKE_SCHEME_MEMBER(name) QColor name;
    WENDRAKE_SCHEME_ROLES(WENDRAKE_SCHEME_MEMBER)
#undef WENDRAKE_SCHEME_MEMBER
    bool dark = false;

    // The third-generation material roles of a seed colour.
    static AppColorScheme fromSeed(QColor seed, bool dark);
    static AppColorScheme lerp(const AppColorScheme &a, const AppColorScheme &b, double t);
    bool operator==(const AppColorScheme &) const = default;
};

// The two colours of the connection status indicators.
class ConnectionButtonTheme {
    Q_GADGET
    QML_VALUE_TYPE(connectionButtonTheme)
    Q_PROPERTY(QColor idleColor MEMBER idleColor)
    Q_PROPERTY(QColor connectedColor MEMBER connectedColor)
public:
    QColor idleColor = QColor::fromRgba(0xFF4A4D8B);
    QColor connectedColor = QColor::fromRgba(0xFF44A334);

    // This theme unchanged when `other` is none (not a connection-button theme).
    ConnectionButtonTheme lerp(const std::optional<ConnectionButtonTheme> &other, double t) const;
    bool operator==(const ConnectionButtonTheme &) const = default;
};

// One complete look: colours, page background, font, the extension and the shape and type scale.
class AppThemeData {
    Q_GADGET
    QML_VALUE_TYPE(appThemeData)
    Q_PROPERTY(AppColorScheme colorScheme MEMBER colorScheme)
    Q_PROPERTY(QColor scaffoldBackground MEMBER scaffoldBackground)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily)
    Q_PROPERTY(ConnectionButtonTheme connectionButton MEMBER connectionButton)
    Q_PROPERTY(bool dark READ dark)
    Q_PROPERTY(qreal radiusSmall MEMBER radiusSmall)
    Q_PROPERTY(qreal radiusMedium MEMBER radiusMedium)
    Q_PROPERTY(qreal radiusLarge MEMBER radiusLarge)
    Q_PROPERTY(qreal titleSize MEMBER titleSize)
    Q_PROPERTY(qreal bodySize MEMBER bodySize)
    Q_PROPERTY(qreal labelSize MEMBER labelSize)
public:
    AppColorScheme colorScheme;
    QColor scaffoldBackground;
    QString fontFamily;
    ConnectionButtonTheme connectionButton;
    qreal radiusSmall = 8;
    qreal radiusMedium = 12;
    qreal radiusLarge = 28;
    qreal titleSize = 22;
    qreal bodySize = 14;
    qreal labelSize = 12;

    bool dark() const { return colorScheme.dark; }
    static AppThemeData lerp(const AppThemeData &a, const AppThemeData &b, double t);
    bool operator==(const AppThemeData &) const = default;
};

// The chosen mode with a font family; makes the light and the dark look.
struct AppTheme {
    AppThemeMode mode = AppThemeMode::system;
    QString fontFamily;

    // `scheme` is the platform's accent scheme of that brightness, or none (then the seed's).
    AppThemeData lightTheme(std::optional<AppColorScheme> scheme) const;
    AppThemeData darkTheme(std::optional<AppColorScheme> scheme) const;
};

// "Shabnam" for Persian, "LXGW Marker Gothic" for every other locale.
QString themeFontFamily(AppLocale locale);

// The platform's accent colour schemes (light, dark); none where it offers none.
struct AccentSchemes {
    std::optional<AppColorScheme> light;
    std::optional<AppColorScheme> dark;
};
AccentSchemes platformAccentSchemes();

} // namespace wendrake
