/*
 * Defines each general preference as a static provider built by PreferencesNotifier::create from a
 * store key and a default. Where the program's type differs from the stored one, the provider also
 * gets a pair of mappings. Enums go through their names, the window position and size through a
 * comma-separated pair of numbers, and the profile order through "by:mode". A mapping that cannot
 * read its text returns an error text built by the helpers here, and the entry then reads its
 * default. perAppProxyModeInUse is the only provider here that is computed from two others instead
 * of stored.
 */
#include "core/preferences/general_preferences.h"

#include "core/localization/translations.h"

#include <QLocale>

#include <cmath>

namespace wendrake {

namespace {

// Builds the shared mapping error: noValue("sideways", "ActionsAtClosing") gives "[sideways] names
// no ActionsAtClosing".
QString noValue(const QString &text, const char *type)
{
    return QStringLiteral("[%1] names no %2").arg(text, QLatin1String(type));
}

// Reads an enum by its EnumTraits name, and a failure names the enum's typeName. For
// ActionsAtClosing, "hide" gives hide and "close" gives an error.
template <NamedEnum E> std::expected<E, QString> namedValue(const QString &text)
{
    if (const auto value = enumFromName<E>(text))
        return *value;
    return std::unexpected(noValue(text, EnumTraits<E>::typeName.data()));
}

// The empty text is none.
template <typename E, typename Find>
std::expected<std::optional<E>, QString> optionalValue(const QString &text, Find find, const char *type)
{
    if (text.isEmpty())
        return std::optional<E>();
    // Any other text must be found by find. Text it does not know is an error, not none, so the
    // entry logs a warning and reads its default.
    if (const std::optional<E> value = find(text))
        return value;
    return std::unexpected(noValue(text, type));
}

// Wraps pairFromText for the mappings and turns its none into an error text such as "[12,x] is not
// two numbers".
std::expected<std::pair<double, double>, QString> numbers(const QString &text)
{
    if (auto pair = preference_forms::pairFromText(text))
        return *pair;
    return std::unexpected(QStringLiteral("[%1] is not two numbers").arg(text));
}

// Formats one number so that it reads back as a real: the shortest 'g' form, with ".0" appended
// when the text holds only digits and minus signs. For example, 868 becomes "868.0" and -3 becomes
// "-3.0". 0.5 and 1e+20 already hold another character and stay as they are.
QString numberText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    bool wholeNumber = true;
    for (const QChar c : text)
        wholeNumber = wholeNumber && (c.isDigit() || c == u'-');
    if (wholeNumber)
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> numberFrom(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Infinities and NaN are no place on a screen.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Returns the translated label. exit, and any value outside the three named cases, reaches the
// final return and shows the exit text.
QString present(ActionsAtClosing action, const Translations &t)
{
    switch (action) {
    case ActionsAtClosing::ask:
        return t.text(QStringLiteral("dialogs.windowClosing.askEachTime"));
    case ActionsAtClosing::hide:
        return t.text(QStringLiteral("common.hide"));
    case ActionsAtClosing::exit:
        break;
    }
    return t.text(QStringLiteral("common.exit"));
}

namespace preference_forms {

// Joins the two numbers in numberText form with a comma: pairText(868, 668.5) gives "868.0,668.5".
QString pairText(double first, double second)
{
    return numberText(first) + u',' + numberText(second);
}

// Splits on commas and reads the first two pieces. Fewer than two pieces, or either piece not
// being a finite number, gives none. Pieces after the second are not read, so "1,2,3" gives (1,
// 2).
std::optional<std::pair<double, double>> pairFromText(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() < 2)
        return std::nullopt;
    const auto first = numberFrom(parts[0]);
    const auto second = numberFrom(parts[1]);
    if (!first || !second)
        return std::nullopt;
    return std::pair(*first, *second);
}

QString profilesSortText(ProfilesSortChoice choice)
{
    return profilesSortName(choice.by) + u':' + sortModeName(choice.mode);
}

// Reads the first and the last colon-separated pieces. Text without a colon hands the same piece
// to both lookups, and either lookup failing gives none.
std::optional<ProfilesSortChoice> profilesSortFromText(const QString &text)
{
    const QStringList parts = text.split(u':');
    const auto by = profilesSortFromName(parts.first());
    const auto mode = sortModeFromName(parts.last());
    if (!by || !mode)
        return std::nullopt;
    return ProfilesSortChoice{*by, *mode};
}

} // namespace preference_forms

using namespace preference_forms;

// A flag or text stored in its own kind needs no mapping, only a key and a default.
const PreferencesProvider<bool> Preferences::introCompleted =
    PreferencesNotifier<bool>::create(QStringLiteral("intro_completed"), false);
const PreferencesProvider<bool> Preferences::psiphonConsentGiven =
    PreferencesNotifier<bool>::create(QStringLiteral("psiphon-consent-given"), false);
const PreferencesProvider<bool> Preferences::warpConsentGiven =
    PreferencesNotifier<bool>::create(QStringLiteral("warp-consent-given"), false);
const PreferencesProvider<QString> Preferences::lastSeenCrashReport =
    PreferencesNotifier<QString>::create(QStringLiteral("last_seen_crash_report"), QString());
const PreferencesProvider<QString> Preferences::crashReportsVersion =
    PreferencesNotifier<QString>::create(QStringLiteral("crash_reports_version"), QString());

// Stored as an optional text so that having no position means having no key. None maps to none in
// both directions, and writing none removes the key. Stored text that is not two numbers is an
// error, so the entry reads its default, none.
const PreferencesProvider<std::optional<QPointF>, std::optional<QString>> Preferences::windowPosition =
    PreferencesNotifier<std::optional<QPointF>, std::optional<QString>>::create(
        QStringLiteral("window_position"), std::nullopt,
        {.mapFrom = [](const std::optional<QString> &text) -> std::expected<std::optional<QPointF>, QString> {
             if (!text)
                 return std::nullopt;
             const auto xy = numbers(*text);
             if (!xy)
                 return std::unexpected(xy.error());
             return QPointF(xy->first, xy->second);
         },
         .mapTo = [](const std::optional<QPointF> &point) -> std::optional<QString> {
             if (!point)
                 return std::nullopt;
             return pairText(point->x(), point->y());
         }});

// Kept as "width,height". Text that does not parse reads as the default 868 x 668.
const PreferencesProvider<QSizeF, QString> Preferences::windowSize = PreferencesNotifier<QSizeF, QString>::create(
    QStringLiteral("window_size"), QSizeF(868, 668),
    {.mapFrom = [](const QString &text) -> std::expected<QSizeF, QString> {
         const auto wh = numbers(text);
         if (!wh)
             return std::unexpected(wh.error());
         return QSizeF(wh->first, wh->second);
     },
     .mapTo = [](const QSizeF &size) { return pairText(size.width(), size.height()); }});

const PreferencesProvider<bool> Preferences::windowMaximized =
    PreferencesNotifier<bool>::create(QStringLiteral("window_maximized"), false);
const PreferencesProvider<bool> Preferences::disableMemoryLimit =
    PreferencesNotifier<bool>::create(QStringLiteral("disable_memory_limit"), true);
const PreferencesProvider<bool> Preferences::startedByUser =
    PreferencesNotifier<bool>::create(QStringLiteral("started_by_user"), false);
const PreferencesProvider<bool> Preferences::silentStart =
    PreferencesNotifier<bool>::create(QStringLiteral("silent_start"), false);

// Stored by its EnumTraits name, such as "hide". An unknown name reads as ask.
const PreferencesProvider<ActionsAtClosing, QString> Preferences::actionAtClose =
    PreferencesNotifier<ActionsAtClosing, QString>::create(
        QStringLiteral("action_at_close"), ActionsAtClosing::ask,
        {.mapFrom = &namedValue<ActionsAtClosing>, .mapTo = &enumName<ActionsAtClosing>});

// Stored by the level's name. A name that levelFromName does not know reads as WARNING.
const PreferencesProvider<Level, QString> Preferences::logFilterLevel =
    PreferencesNotifier<Level, QString>::create(QStringLiteral("log-filter-level"), Level::WARNING,
                                                {.mapFrom = [](const QString &text) -> std::expected<Level, QString> {
                                                     if (const auto level = levelFromName(text))
                                                         return *level;
                                                     return std::unexpected(noValue(text, "log level"));
                                                 },
                                                 .mapTo = &levelName});

// The empty text stands for no category filter, so clearing the filter stores "" instead of
// removing the key.
const PreferencesProvider<std::optional<LogCategory>, QString> Preferences::logFilterCategory =
    PreferencesNotifier<std::optional<LogCategory>, QString>::create(
        QStringLiteral("log-filter-category"), std::nullopt,
        {.mapFrom =
             [](const QString &text) { return optionalValue<LogCategory>(text, &logCategoryFromName, "LogCategory"); },
         .mapTo = [](const std::optional<LogCategory> &c) { return c ? logCategoryName(*c) : QString(); }});

// The int kind stores this as a 64-bit integer. A stored number outside int range reads as 1000.
const PreferencesProvider<int> Preferences::logBufferSize =
    PreferencesNotifier<int>::create(QStringLiteral("log-buffer-size"), 1000);

// Follows the same scheme as the log category: "" is no region, and a Region name is that region.
const PreferencesProvider<std::optional<Region>, QString> Preferences::autoAppsSelectionRegion =
    PreferencesNotifier<std::optional<Region>, QString>::create(
        QStringLiteral("auto_apps_selection_region"), std::nullopt,
        {.mapFrom =
             [](const QString &text) {
                 return optionalValue<Region>(
                     text, [](const QString &t) { return enumFromName<Region>(t); }, "Region");
             },
         .mapTo = [](const std::optional<Region> &r) { return r ? enumName(*r) : QString(); }});

const PreferencesProvider<bool> Preferences::perAppProxyEnabled =
    PreferencesNotifier<bool>::create(QStringLiteral("per_app_proxy_enabled"), false);

const PreferencesProvider<AppProxyMode, QString> Preferences::perAppProxyMode =
    PreferencesNotifier<AppProxyMode, QString>::create(
        QStringLiteral("per_app_proxy_mode"), AppProxyMode::exclude,
        {.mapFrom = [](const QString &text) -> std::expected<AppProxyMode, QString> {
             if (const auto mode = appProxyModeFromName(text))
                 return *mode;
             return std::unexpected(noValue(text, "AppProxyMode"));
         },
         .mapTo = &appProxyModeName});

// Both preferences are watched before the enabled check, so the mode remains a dependency even
// while the flag is off. The result therefore follows a change to either one. When the flag is off
// the result is none; when it is on, the result is the stored mode, e.g. include.
const Provider<std::optional<AppProxyMode>>
    Preferences::perAppProxyModeInUse(QStringLiteral("perAppProxyModeInUse"), Lifetime::keepAlive,
                                      [](Ref &ref) -> std::optional<AppProxyMode> {
                                          const bool enabled = ref.watch(Preferences::perAppProxyEnabled)->state();
                                          const AppProxyMode mode = ref.watch(Preferences::perAppProxyMode)->state();
                                          if (!enabled)
                                              return std::nullopt;
                                          return mode;
                                      });

// Each list is stored as one text joined with ";". An empty stored text reads back as an empty
// list.
const PreferencesProvider<QStringList> Preferences::includeApps =
    PreferencesNotifier<QStringList>::create(QStringLiteral("per_app_proxy_include_list"), QStringList());
const PreferencesProvider<QStringList> Preferences::excludeApps =
    PreferencesNotifier<QStringList>::create(QStringLiteral("per_app_proxy_exclude_list"), QStringList());

const PreferencesProvider<bool> Preferences::showSleepingProxies =
    PreferencesNotifier<bool>::create(QStringLiteral("show_sleeping_proxies"), true);

// Stored as "by:mode", such as "lastUpdate:descending". Unreadable text reads as the default,
// lastUpdate descending.
const PreferencesProvider<ProfilesSortChoice, QString> Preferences::profilesSort =
    PreferencesNotifier<ProfilesSortChoice, QString>::create(
        QStringLiteral("profiles_sort"), ProfilesSortChoice{},
        {.mapFrom = [](const QString &text) -> std::expected<ProfilesSortChoice, QString> {
             if (const auto choice = profilesSortFromText(text))
                 return *choice;
             return std::unexpected(QStringLiteral("[%1] names no profile order").arg(text));
         },
         .mapTo = &profilesSortText});

const PreferencesProvider<bool> Preferences::betaUpdates =
    PreferencesNotifier<bool>::create(QStringLiteral("beta_updates"), false);
const PreferencesProvider<bool> Preferences::reduceAnimations =
    PreferencesNotifier<bool>::create(QStringLiteral("reduce_animations"), false);

} // namespace wendrake
