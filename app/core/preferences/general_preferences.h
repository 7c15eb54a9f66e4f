#pragma once

// The general preferences of the application: window state, start and closing behaviour, the
// first-run flag, consents, the log viewer's filters, per-application routing, crash-report
// bookkeeping, profile sorting and display switches. Each member is a kept-alive preference
// provider; perAppProxyModeInUse is derived from two of them.
//
//   auto size = container.read(Preferences::windowSize)->state();   // QSizeF, 868 x 668 by default
//   co_await container.read(Preferences::windowPosition)->update(std::nullopt);   // removes the key

#include "core/db/converters.h"
#include "core/logger/log_ring.h"
#include "core/logger/logger.h"
#include "core/model/enum_traits.h"
#include "core/model/region.h"
#include "core/preferences/preferences_notifier.h"
#include "features/profile/model/profiles_sort.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace wendrake {

class Translations;

// What closing the main window does.
enum class ActionsAtClosing { ask, hide, exit };

template <> struct EnumTraits<ActionsAtClosing> {
    static constexpr std::string_view typeName = "ActionsAtClosing";
    static constexpr std::array<std::string_view, 3> names{"ask", "hide", "exit"};
};

// "Ask each time", "Hide", "Exit".
QString present(ActionsAtClosing action, const Translations &t);

// The order of the profile list.
struct ProfilesSortChoice {
    ProfilesSort by = ProfilesSort::lastUpdate;
    SortMode mode = SortMode::descending;
    bool operator==(const ProfilesSortChoice &) const = default;
};

// The stored forms. Reading gives none for text that names no value or holds no two numbers.
namespace preference_forms {
// "868.0,668.0": each number in the shortest form that reads back the same, with a decimal point.
QString pairText(double first, double second);
std::optional<std::pair<double, double>> pairFromText(const QString &text);
// "lastUpdate:descending".
QString profilesSortText(ProfilesSortChoice choice);
std::optional<ProfilesSortChoice> profilesSortFromText(const QString &text);
} // namespace preference_forms

struct Preferences {
    static const PreferencesProvider<bool> introCompleted;
    static const PreferencesProvider<bool> psiphonConsentGiven;
    static const PreferencesProvider<bool> warpConsentGiven;
    static const PreferencesProvider<QString> lastSeenCrashReport;
    // Program version, "+" and build number of the program that last looked at the crash files.
    static const PreferencesProvider<QString> crashReportsVersion;

    static const PreferencesProvider<std::optional<QPointF>, std::optional<QString>> windowPosition;
    static const PreferencesProvider<QSizeF, QString> windowSize;
    static const PreferencesProvider<bool> windowMaximized;

    static const PreferencesProvider<bool> disableMemoryLimit;
    static const PreferencesProvider<bool> startedByUser;
    static const PreferencesProvider<bool> silentStart;
    static const PreferencesProvider<ActionsAtClosing, QString> actionAtClose;

    static const PreferencesProvider<Level, QString> logFilterLevel;
    static const PreferencesProvider<std::optional<LogCategory>, QString> logFilterCategory;
    static const PreferencesProvider<int> logBufferSize;

    static const PreferencesProvider<std::optional<Region>, QString> autoAppsSelectionRegion;
    static const PreferencesProvider<bool> perAppProxyEnabled;
    static const PreferencesProvider<AppProxyMode, QString> perAppProxyMode;
    // perAppProxyMode while perAppProxyEnabled is on, otherwise none; follows both.
    static const Provider<std::optional<AppProxyMode>> perAppProxyModeInUse;
    static const PreferencesProvider<QStringList> includeApps;
    static const PreferencesProvider<QStringList> excludeApps;

    static const PreferencesProvider<bool> showSleepingProxies;
    static const PreferencesProvider<ProfilesSortChoice, QString> profilesSort;
    static const PreferencesProvider<bool> betaUpdates;
    static const PreferencesProvider<bool> reduceAnimations;
};

} // namespace wendrake
