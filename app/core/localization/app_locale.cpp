/*
 * Maps each AppLocale to its name, language, optional country, native display name and flag
 * country through one table indexed by the enum's value. It also chooses an app locale for the
 * device. DeviceLocale::parse reduces a platform tag to language, script and country codes.
 * findLocale then tries language plus country, then language alone, then country alone, and
 * finally baseLocale. Table order decides every tie.
 */
#include "core/localization/app_locale.h"

#include <QRegularExpression>

#include <array>

namespace wendrake {

namespace {

// One row per locale. value must equal the row's position, because row() indexes the table by the
// enum's value.
struct LocaleRow {
    AppLocale value;
    const char *name;
    const char *language;
    const char *country; // empty: none
    const char *displayName;
    const char *flag;
};

// clang-format off
const std::array<LocaleRow, kAppLocaleCount> kLocales = {{
    {AppLocale::en, "en", "en", "", "English", "gb"},
    {AppLocale::am, "am", "am", "", "አማርኛ", "et"},
    {AppLocale::ar, "ar", "ar", "", "العربية", "sa"},
    {AppLocale::az, "az", "az", "", "Azərbaycan dili", "az"},
    {AppLocale::be, "be", "be", "", "Беларуская", "by"},
    {AppLocale::bn, "bn", "bn", "", "বাংলা", "bd"},
    {AppLocale::de, "de", "de", "", "Deutsch", "de"},
    {AppLocale::es, "es", "es", "", "Spanish", "es"},
    {AppLocale::fa, "fa", "fa", "", "فارسی", "ir"},
    {AppLocale::fr, "fr", "fr", "", "Français", "fr"},
    {AppLocale::hi, "hi", "hi", "", "हिन्दी", "in"},
    {AppLocale::hy, "hy", "hy", "", "Հայերեն", "am"},
    {AppLocale::id, "id", "id", "", "Indonesian", "id"},
    {AppLocale::it, "it", "it", "", "Italiano", "it"},
    {AppLocale::kk, "kk", "kk", "", "Қазақша", "kz"},
    {AppLocale::ko, "ko", "ko", "", "한국어", "kr"},
    {AppLocale::ky, "ky", "ky", "", "Кыргызча", "kg"},
    {AppLocale::my, "my", "my", "", "မြန်မာဘာသာ", "mm"},
    {AppLocale::nl, "nl", "nl", "", "Nederlands", "nl"},
    {AppLocale::ps, "ps", "ps", "", "پښتو", "af"},
    {AppLocale::ptBr, "ptBr", "pt", "BR", "Portuguese (Brazil)", "br"},
    {AppLocale::ru, "ru", "ru", "", "Русский", "ru"},
    {AppLocale::tg, "tg", "tg", "", "Тоҷикӣ", "tj"},
    {AppLocale::tk, "tk", "tk", "", "Türkmençe", "tm"},
    {AppLocale::tr, "tr", "tr", "", "Türkçe", "tr"},
    {AppLocale::uk, "uk", "uk", "", "Українська", "ua"},
    {AppLocale::ur, "ur", "ur", "", "اردو", "pk"},
    {AppLocale::uz, "uz", "uz", "", "Oʻzbekcha", "uz"},
    {AppLocale::zhCn, "zhCn", "zh", "CN", "中文 (中国)", "cn"},
    {AppLocale::zhTw, "zhTw", "zh", "TW", "中文 (台湾)", "tw"},
}};
// clang-format on

const LocaleRow &row(AppLocale locale)
{
    // This lookup depends on the rows being in the enum's order. A row out of place would return
    // another locale's data.
    return kLocales[static_cast<size_t>(locale)];
}

// The toolkit's replacements of deprecated codes; of these only "in" reaches one of our locales,
// the rest keep a deprecated code from matching by accident.
QString canonicalLanguage(const QString &code)
{
    static const std::array<std::pair<const char *, const char *>, 5> replaced = {
        {{"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}}};
    for (const auto &[from, to] : replaced) {
        if (code == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    // Codes not in the list, including empty ones, come back unchanged.
    return code;
}

// The caller upper-cases first, so "bu" from a tag becomes "BU" and then "MM".
QString canonicalCountry(const QString &code)
{
    static const std::array<std::pair<const char *, const char *>, 6> replaced = {
        {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}}};
    for (const auto &[from, to] : replaced) {
        if (code == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    return code;
}

bool isAlpha(const QString &s)
{
    for (QChar c : s) {
        if (!c.isLetter())
            return false;
    }
    // The empty string passes the loop but is rejected here.
    return !s.isEmpty();
}

bool isDigits(const QString &s)
{
    for (QChar c : s) {
        if (!c.isDigit())
            return false;
    }
    // QChar::isDigit accepts any Unicode decimal digit, not only ASCII. An empty string is
    // rejected.
    return !s.isEmpty();
}

} // namespace

const QList<AppLocale> &allAppLocales()
{
    // Built once on first call, in table order, so en comes first. findLocale relies on this order
    // for ties.
    static const QList<AppLocale> all = [] {
        QList<AppLocale> out;
        for (const auto &r : kLocales)
            out.append(r.value);
        return out;
    }();
    return all;
}

QString name(AppLocale locale)
{
    return QString::fromLatin1(row(locale).name);
}

std::optional<AppLocale> appLocaleFromName(const QString &name)
{
    for (const auto &r : kLocales) {
        // The match is exact and case-sensitive: "ptBr" matches, while "pt_BR" and "ptbr" give
        // nullopt.
        if (name == QLatin1String(r.name))
            return r.value;
    }
    return std::nullopt;
}

QString languageCode(AppLocale locale)
{
    return QString::fromLatin1(row(locale).language);
}

std::optional<QString> scriptCode(AppLocale)
{
    // No locale carries a script, so this is always nullopt.
    return std::nullopt;
}

std::optional<QString> countryCode(AppLocale locale)
{
    const char *c = row(locale).country;
    // An empty country string in the table means none.
    if (*c == '\0')
        return std::nullopt;
    return QString::fromLatin1(c);
}

QString toolkitLocaleName(AppLocale locale)
{
    const auto country = countryCode(locale);
    // For example, ptBr gives "pt_BR" and en gives "en".
    return country ? languageCode(locale) + u'_' + *country : languageCode(locale);
}

QLocale toolkitLocale(AppLocale locale)
{
    return QLocale(toolkitLocaleName(locale));
}

QString localeName(AppLocale locale)
{
    return QString::fromUtf8(row(locale).displayName);
}

QString flagCountryCode(AppLocale locale)
{
    return QString::fromLatin1(row(locale).flag);
}

DeviceLocale DeviceLocale::parse(const QString &tag)
{
    QString t = tag;
    // Drops encoding and modifier suffixes, so "de_DE.UTF-8@euro" becomes "de_DE".
    const qsizetype cut = t.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        t.truncate(cut);
    // Splits on either separator and skips empty parts, so "zh-Hant-TW" gives zh, Hant, TW.
    const QStringList parts = t.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    DeviceLocale out;
    // An empty tag, or one made only of separators, gives all-empty codes.
    if (parts.isEmpty())
        return out;
    out.languageCode = canonicalLanguage(parts.first().toLower());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &p = parts[i];
        // A script is taken only from the second part, four letters, in title case ("hant" becomes
        // "Hant"). A country is two letters or three digits ("es-419" keeps "419"). The first part
        // that fits neither stops the loop.
        if (i == 1 && p.size() == 4 && isAlpha(p) && out.scriptCode.isEmpty())
            out.scriptCode = p.left(1).toUpper() + p.mid(1).toLower();
        else if (out.countryCode.isEmpty() && ((p.size() == 2 && isAlpha(p)) || (p.size() == 3 && isDigits(p))))
            out.countryCode = canonicalCountry(p.toUpper());
        else
            break;
    }
    return out;
}

DeviceLocale DeviceLocale::fromPlatform()
{
    const QStringList preferred = QLocale::system().uiLanguages();
    // The first preferred UI language is used. The system locale's name is the fallback when that
    // list is empty.
    return parse(preferred.isEmpty() ? QLocale::system().name() : preferred.first());
}

const AppLocaleUtils &AppLocaleUtils::instance()
{
    // A function-local static, created once on first use.
    static const AppLocaleUtils utils;
    return utils;
}

QList<QLocale> AppLocaleUtils::supportedLocales() const
{
    QList<QLocale> out;
    for (AppLocale l : allAppLocales())
        out.append(toolkitLocale(l));
    return out;
}

AppLocale AppLocaleUtils::findDeviceLocale() const
{
    return findLocale(DeviceLocale::fromPlatform());
}

AppLocale AppLocaleUtils::findLocale(const DeviceLocale &device) const
{
    const auto countryOf = [](AppLocale l) { return countryCode(l).value_or(QString()); };
    // An exact match is tried only when there is no script. "pt-BR" gives ptBr, and "en" gives en
    // because both country codes are empty.
    if (device.scriptCode.isEmpty()) {
        for (AppLocale l : allAppLocales()) {
            if (languageCode(l) == device.languageCode && countryOf(l) == device.countryCode)
                return l;
        }
    }
    QList<AppLocale> candidates;
    for (AppLocale l : allAppLocales()) {
        if (languageCode(l) == device.languageCode)
            candidates.append(l);
    }
    // A single language match wins whatever the country, so "de-AT" gives de.
    if (candidates.size() == 1)
        return candidates.first();
    // With no language match, the first locale with the device's country wins. If the device's
    // country is empty, that is the first row without a country, en. So "xx" gives en, and "he-BR"
    // gives ptBr.
    if (candidates.isEmpty()) {
        for (AppLocale l : allAppLocales()) {
            if (countryOf(l) == device.countryCode)
                return l;
        }
        return baseLocale();
    }
    if (!device.countryCode.isEmpty()) {
        for (AppLocale l : candidates) {
            if (countryOf(l) == device.countryCode)
                return l;
        }
    }
    // With several language matches and none for the country, the first in table order wins, so
    // "zh" and "zh-SG" both give zhCn.
    return candidates.first();
}

} // namespace wendrake
