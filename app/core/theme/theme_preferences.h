#pragma once

#include "core/model/enum_traits.h"
#include "core/preferences/preferences_store.h"
#include "core/provider/provider.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace wendrake {

class Translations;

// The preference that keeps the user's choice of look.
inline constexpr auto kThemeModePreferenceKey = "theme_mode";

enum class AppThemeMode { system, light, dark, black };

template <> struct EnumTraits<AppThemeMode> {
    static constexpr std::string_view typeName = "AppThemeMode";
    static constexpr std::array<std::string_view, 4> names{"system", "light", "dark", "black"};
};

// "System default", "Light mode", "Dark mode", "Black mode".
QString present(AppThemeMode mode, const Translations &t);

// Whether the mode shows the dark look, given the platform's choice for `system`.
bool usesDarkTheme(AppThemeMode mode, bool platformDark);

// The mode a stored text names: `system` when nothing is stored and, logged, when the text names
// no mode.
AppThemeMode themeModeFromStored(const std::optional<PreferenceValue> &stored);

// The chosen look; read once from the store, then changed only through changeThemeMode.
class ThemePreferences : public Notifier {
    Q_OBJECT
    Q_PROPERTY(QString mode READ modeName NOTIFY stateChanged)
public:
    explicit ThemePreferences(PreferencesStore store);

    AppThemeMode state() const { return m_state; }
    QString modeName() const { return enumName(m_state); }

    // In force at once, then stored; a failed write leaves the new mode in force for this run.
    QCoro::Task<std::expected<void, QString>> changeThemeMode(AppThemeMode mode);
    // For the setting's picker: a mode's name; any other text is ignored.
    Q_INVOKABLE void changeThemeModeTo(const QString &name);

private:
    PreferencesStore m_store;
    AppThemeMode m_state;
};

// Kept alive; follows a replaced store.
extern const Provider<std::shared_ptr<ThemePreferences>> themePreferencesProvider;

} // namespace wendrake
