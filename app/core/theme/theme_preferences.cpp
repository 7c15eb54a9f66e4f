/*
 * Holds the theme mode preference. The stored value is read once when the notifier is built and
 * turned into a mode, with system as the fallback. Each change updates the state at once and
 * writes the mode's name to the store. The provider builds the notifier from the shared
 * preferences store and keeps it alive.
 */
#include "theme_preferences.h"

#include "core/localization/translations.h"
#include "core/logger/logger.h"

#include <stdexcept>

namespace wendrake {

namespace {
Logger &loggy()
{
    return appLogger(QStringLiteral("ThemePreferences"));
}
} // namespace

QString present(AppThemeMode mode, const Translations &t)
{
    return t.text(QStringLiteral("pages.settings.general.themeModes.") + enumName(mode));
}

bool usesDarkTheme(AppThemeMode mode, bool platformDark)
{
    switch (mode) {
    case AppThemeMode::system:
        // System mode follows the platform. Black counts as dark, since it differs from dark only
        // in the page background.
        return platformDark;
    case AppThemeMode::light:
        return false;
    case AppThemeMode::dark:
    case AppThemeMode::black:
        return true;
    }
    // Reached only for a value outside the enum's named cases; it then follows the platform.
    return platformDark;
}

AppThemeMode themeModeFromStored(const std::optional<PreferenceValue> &stored)
{
    // No stored value means no choice has been saved, so the mode is system.
    if (!stored)
        return AppThemeMode::system;
    if (const QString *text = std::get_if<QString>(&*stored)) {
        if (const auto mode = enumFromName<AppThemeMode>(*text))
            return *mode;
        // Never written by this program: a hand-edited file. The text itself may be anything.
        loggy().warning(QStringLiteral("stored theme mode names no mode (%1 characters), using system")
                            .arg(text->size()));
    } else {
        // A value of any non-text kind is logged by its kind name only.
        loggy().warning(QStringLiteral("stored theme mode is a %1, using system").arg(preferenceKindName(*stored)));
    }
    return AppThemeMode::system;
}

ThemePreferences::ThemePreferences(PreferencesStore store)
    : m_store(std::move(store)), m_state(themeModeFromStored(m_store.get(QString::fromLatin1(kThemeModePreferenceKey))))
{
}

QCoro::Task<std::expected<void, QString>> ThemePreferences::changeThemeMode(AppThemeMode mode)
{
    // The state changes and is signalled before the write completes, so views update at once. A
    // failed write shows only in the returned result.
    if (mode != m_state) {
        m_state = mode;
        emit stateChanged();
    }
    // Issued before any await, so the store handle is all the write needs.
    return m_store.set(QString::fromLatin1(kThemeModePreferenceKey), enumName(mode));
}

void ThemePreferences::changeThemeModeTo(const QString &name)
{
    // An unknown name is ignored, with no state change and no write. The task returned for a known
    // name is not awaited here.
    if (const auto mode = enumFromName<AppThemeMode>(name))
        changeThemeMode(*mode);
}

const Provider<std::shared_ptr<ThemePreferences>>
    themePreferencesProvider(QStringLiteral("themePreferencesProvider"), Lifetime::keepAlive, [](Ref &ref) {
        const auto store = ref.watch(sharedPreferencesProvider);
        // Throws rather than build a notifier without a store; the shared store must be opened
        // first.
        if (!store.hasValue())
            throw std::logic_error("the theme preference was read before the store was opened");
        return makeNotifier<ThemePreferences>(*store.value());
    });

} // namespace wendrake
