/*
 * Turns the stored theme mode, the locale and the platform brightness into the look QML draws.
 * Every input change calls recompute, which builds the target look and then either shows it at
 * once or runs m_change from 0 to 1. Each step of that animation sets m_shown to a blend of m_from
 * and m_target. targetChanged fires as soon as the target changes, and themeChanged fires on every
 * step. Only the process instance follows PlatformBrightness.
 */
#include "theme_controller.h"

#include "core/localization/locale_preferences.h"
#include "theme_preferences.h"

#include "platform_brightness.h"

#include <QJSEngine>

namespace wendrake {

ThemeController::ThemeController(QObject *parent) : QObject(parent), m_platformDark(readPlatformDark())
{
    m_change.setDuration(changeDuration());
    m_change.setEasingCurve(QEasingCurve::Linear);
    m_change.setStartValue(0.0);
    m_change.setEndValue(1.0);
    // The value runs linearly from 0 to 1 over 200 ms, so at 100 ms the drawn look is the halfway
    // blend.
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = AppThemeData::lerp(m_from, m_target, value.toDouble());
        emit themeChanged();
    });
    connect(&m_change, &QVariantAnimation::finished, this, [this] {
        // The end snaps to the exact target, so m_shown equals m_target once the run finishes,
        // whatever the last step's value was.
        m_shown = m_target;
        emit themeChanged();
    });
    recompute(false);
}

ThemeController *ThemeController::instance()
{
    static auto *theme = [] {
        // Created with no parent and never deleted, so it outlives any QML engine.
        auto *t = new ThemeController(nullptr);
        // The process's look follows the desktop; other instances are set by hand.
        QObject::connect(&PlatformBrightness::instance(), &PlatformBrightness::darkChanged, t,
                         [t] { t->setPlatformDark(PlatformBrightness::instance().dark()); });
        return t;
    }();
    return theme;
}

ThemeController *ThemeController::create(QQmlEngine *, QJSEngine *)
{
    auto *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

bool ThemeController::readPlatformDark()
{
    return PlatformBrightness::instance().dark();
}

void ThemeController::setContainer(QObject *container)
{
    // An object of any other type becomes null, which clears both watches below.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    // Dropping the old subscriptions stops callbacks from the previous container.
    m_modeWatch = {};
    m_localeWatch = {};
    if (m_container) {
        m_modeWatch = m_container->watch(themePreferencesProvider, this, [this](const auto &) { recompute(true); });
        m_localeWatch = m_container->watch(localePreferencesProvider, this, [this](const auto &) { recompute(true); });
    }
    emit containerChanged();
    // A new container is applied without animation.
    recompute(false);
}

void ThemeController::setPlatformDark(bool dark)
{
    if (dark == m_platformDark)
        return;
    m_platformDark = dark;
    emit platformDarkChanged();
    recompute(true);
}

void ThemeController::recompute(bool animate)
{
    AppTheme theme;
    if (m_container) {
        theme.mode = m_container->read(themePreferencesProvider)->state();
        theme.fontFamily = themeFontFamily(m_container->read(localePreferencesProvider)->state());
    } else {
        // Without a container, the mode stays system and the font is the English one.
        theme.fontFamily = themeFontFamily(AppLocale::en);
    }
    const AccentSchemes accents = platformAccentSchemes();
    const AppThemeData next = usesDarkTheme(theme.mode, m_platformDark) ? theme.darkTheme(accents.dark)
                                                                         : theme.lightTheme(accents.light);
    // An unchanged target does nothing, so a change already running keeps going.
    if (m_hasTarget && next == m_target)
        return;
    const bool first = !m_hasTarget;
    m_hasTarget = true;
    // The blend starts from what is drawn now, possibly mid-change, so an interrupted change
    // carries on from its current colours instead of jumping.
    m_from = m_shown;
    m_target = next;
    emit targetChanged();
    m_change.stop();
    // The very first target has no earlier look to blend from, so it is shown at once.
    if (animate && !first) {
        m_change.start();
    } else {
        m_shown = m_target;
        emit themeChanged();
    }
}

} // namespace wendrake
