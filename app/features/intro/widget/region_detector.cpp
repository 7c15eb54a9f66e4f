/*
 * Guesses a country offline from the UTC offset, the time-zone name and the locale, and maps
 * country codes and app languages to regions. Detection tries fixed offsets first, then the zone
 * name through a city table and name rules, then the locale's country or language, but only when
 * that country fits the offset. The answer is one of six recognised codes or "US".
 */
#include "region_detector.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <initializer_list>

namespace wendrake {

namespace {

// Built once on first use; keys are the lower-cased last segment of an IANA id, as detect(source)
// lower-cases the zone name.
const QHash<QString, QString> &cityCountries()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const auto add = [&t](const char *country, std::initializer_list<const char *> cities) {
            for (const char *city : cities)
                t.insert(QString::fromLatin1(city), QString::fromLatin1(country));
        };
        add("IR", {"tehran"});
        add("AF", {"kabul"});
        add("TR", {"istanbul"});
        add("CN", {"shanghai", "chongqing", "urumqi", "harbin"});
        add("RU", {"moscow", "kaliningrad", "samara", "yekaterinburg", "omsk", "novosibirsk", "barnaul", "tomsk",
                   "krasnoyarsk", "irkutsk", "chita", "yakutsk", "vladivostok", "magadan", "sakhalin", "kamchatka",
                   "anadyr", "volgograd", "saratov", "astrakhan"});
        add("BR", {"sao_paulo", "fortaleza", "recife", "manaus", "belem", "cuiaba", "bahia", "rio_branco", "noronha",
                   "porto_velho", "campo_grande"});
        return t;
    }();
    return table;
}

bool isOneOf(const QString &name, std::initializer_list<const char *> names)
{
    // Whole-name match, for abbreviations such as "msk" that could occur inside longer names.
    return std::ranges::any_of(names, [&](const char *n) { return name == QLatin1String(n); });
}

bool containsAny(const QString &name, std::initializer_list<const char *> parts)
{
    // Substring match, for long zone names such as "russian standard time".
    return std::ranges::any_of(parts, [&](const char *p) { return name.contains(QLatin1String(p)); });
}

std::optional<QString> countryOfLanguage(const QString &language)
{
    // Language subtag to country; detect uses it only when that country is among the offset's
    // candidates.
    static const QHash<QString, QString> table{
        {QStringLiteral("fa"), QStringLiteral("IR")}, {QStringLiteral("ps"), QStringLiteral("AF")},
        {QStringLiteral("tr"), QStringLiteral("TR")}, {QStringLiteral("zh"), QStringLiteral("CN")},
        {QStringLiteral("ru"), QStringLiteral("RU")}, {QStringLiteral("pt"), QStringLiteral("BR")},
    };
    const auto it = table.constFind(language);
    return it == table.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

} // namespace

RegionSource systemRegionSource()
{
    return RegionSource{
        .offsetMinutes = [] { return QDateTime::currentDateTime().offsetFromUtc() / 60; },
        .zoneName = [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); },
        .localeName = [] { return QLocale::system().name(); },
    };
}

ParsedLocale parseLocaleName(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[_\\-.]"));
    // Example: "zh_Hans_CN" splits into zh, Hans, CN; "en_US.UTF-8" into en, US, UTF-8.
    const QStringList parts = name.split(separators);
    if (parts.isEmpty())
        return ParsedLocale{QStringLiteral("en"), std::nullopt};
    ParsedLocale parsed{parts.first().toLower(), std::nullopt};
    // The first two-letter part after the language is taken as the country, skipping script parts
    // like "Hans".
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].size() == 2) {
            parsed.country = parts[i].toUpper();
            break;
        }
    return parsed;
}

std::optional<QString> RegionDetector::countryOfZoneName(const QString &name, int offsetMinutes)
{
    if (name.contains(u'/')) {
        // Example: "america/sao_paulo" gives "sao_paulo", which the table maps to BR.
        QString city = name.mid(name.lastIndexOf(u'/') + 1);
        // Zone names with spaces, e.g. "america/sao paulo", then match the underscored keys.
        city.replace(u' ', u'_');
        if (const auto it = cityCountries().constFind(city); it != cityCountries().constEnd())
            return *it;
    }
    // After the city table, names without a listed city, such as abbreviations or "iran standard
    // time", are matched by rules.
    if (isOneOf(name, {"irst", "irdt"}) || name.contains(QLatin1String("iran")))
        return QStringLiteral("IR");
    if (name == QLatin1String("aft") || name.contains(QLatin1String("afghanistan")))
        return QStringLiteral("AF");
    if (name == QLatin1String("trt") || containsAny(name, {"turkey", "istanbul"}))
        return QStringLiteral("TR");
    if (containsAny(name, {"china", "beijing"}))
        return QStringLiteral("CN");
    // The same abbreviation is also North America's central time.
    if (name == QLatin1String("cst") && offsetMinutes == 480)
        return QStringLiteral("CN");
    // Russian abbreviations and descriptive zone names are checked in addition to the country's
    // name.
    if (containsAny(name, {"russia", "moscow"}) ||
        isOneOf(name, {"msk", "yekt", "omst", "krat", "irkt", "yakt", "vlat", "magt", "pett", "sakt", "sret"}) ||
        containsAny(name, {"ekaterinburg", "kaliningrad", "yakutsk", "vladivostok", "magadan", "sakhalin", "kamchatka",
                           "astrakhan", "saratov", "volgograd", "altai", "tomsk", "transbaikal", "n. central asia",
                           "north asia"}))
        return QStringLiteral("RU");
    if (isOneOf(name, {"brt", "brst"}) || containsAny(name, {"brazil", "brasilia"}) ||
        containsAny(name, {"e. south america", "central brazilian", "tocantins", "bahia"}))
        return QStringLiteral("BR");
    return std::nullopt;
}

std::vector<QString> RegionDetector::candidatesForOffset(int offsetMinutes)
{
    std::vector<QString> out;
    // Several checks can match one offset: 180 gives [TR, RU] and 480 gives [CN, RU].
    if (offsetMinutes == 180)
        out.push_back(QStringLiteral("TR"));
    if (offsetMinutes == 480)
        out.push_back(QStringLiteral("CN"));
    // Whole hours from +2 to +12; half-hour offsets give no Russian candidate.
    if (offsetMinutes % 60 == 0 && offsetMinutes >= 120 && offsetMinutes <= 720)
        out.push_back(QStringLiteral("RU"));
    // Whole hours from −5 to −2 give BR; an offset such as 60 gives no candidates at all.
    if (offsetMinutes % 60 == 0 && offsetMinutes >= -300 && offsetMinutes <= -120)
        out.push_back(QStringLiteral("BR"));
    return out;
}

QString RegionDetector::detect(int offsetMinutes, const QString &zoneName, const QString &localeName)
{
    // +3:30 is taken as Iran with no further check.
    if (offsetMinutes == 210)
        return QStringLiteral("IR");
    // At +4:30 the locale decides: only an IR country gives IR, anything else AF.
    if (offsetMinutes == 270)
        return parseLocaleName(localeName).country == QLatin1String("IR") ? QStringLiteral("IR") : QStringLiteral("AF");
    if (auto byName = countryOfZoneName(zoneName, offsetMinutes))
        return *byName;
    // Example: offset 180, zone "europe/minsk", locale "ru_BY": no zone match, BY is not among
    // [TR, RU], the language ru gives RU, which is, so RU.
    const std::vector<QString> candidates = candidatesForOffset(offsetMinutes);
    const auto among = [&](const std::optional<QString> &code) {
        return code && std::ranges::find(candidates, *code) != candidates.end();
    };
    const ParsedLocale locale = parseLocaleName(localeName);
    if (among(locale.country))
        return *locale.country;
    if (const auto byLanguage = countryOfLanguage(locale.language); among(byLanguage))
        return *byLanguage;
    // Everything unmatched, including a locale country that does not fit the offset, ends here.
    return QStringLiteral("US");
}

QString RegionDetector::detect(const RegionSource &source)
{
    // The three source calls run in this order; a throw from any of them leaves this function.
    const int offset = source.offsetMinutes();
    const QString name = source.zoneName().trimmed().toLower();
    return detect(offset, name, source.localeName());
}

RegionLocale regionLocaleOf(const QString &code)
{
    // Upper-cased first, so "ir" and "IR" both give Iran.
    const QString upper = code.toUpper();
    if (upper == QLatin1String("IR"))
        return {Region::ir, AppLocale::fa};
    if (upper == QLatin1String("CN"))
        return {Region::cn, AppLocale::zhCn};
    if (upper == QLatin1String("RU"))
        return {Region::ru, AppLocale::ru};
    // Afghanistan shares Iran's app language.
    if (upper == QLatin1String("AF"))
        return {Region::af, AppLocale::fa};
    if (upper == QLatin1String("BR"))
        return {Region::br, AppLocale::ptBr};
    if (upper == QLatin1String("TR"))
        return {Region::tr, AppLocale::tr};
    // Covers "US", an empty code and any code not listed above.
    return {Region::other, AppLocale::en};
}

std::optional<Region> regionForLocale(AppLocale locale, Region current)
{
    switch (locale) {
    case AppLocale::fa:
        // Keeps af when it is already stored, since fa is used in both regions.
        return current == Region::af ? Region::af : Region::ir;
    case AppLocale::ps:
        return Region::af;
    case AppLocale::zhCn:
        return Region::cn;
    case AppLocale::ru:
        return Region::ru;
    case AppLocale::id:
        return Region::id;
    case AppLocale::tr:
        return Region::tr;
    case AppLocale::ptBr:
        return Region::br;
    // Any other language, such as en, returns none, and the caller leaves the region as it is.
    default:
        return std::nullopt;
    }
}

} // namespace wendrake
