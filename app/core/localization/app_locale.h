#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace wendrake {

// The 30 locales of the user interface, in the order of the language picker.
enum class AppLocale {
    en,
    am,
    ar,
    az,
    be,
    bn,
    de,
    es,
    fa,
    fr,
    hi,
    hy,
    id,
    it,
    kk,
    ko,
    ky,
    my,
    nl,
    ps,
    ptBr,
    ru,
    tg,
    tk,
    tr,
    uk,
    ur,
    uz,
    zhCn,
    zhTw,
};
inline constexpr int kAppLocaleCount = 30;

const QList<AppLocale> &allAppLocales();

// The stored name ("en", "ptBr", "zhCn").
QString name(AppLocale locale);
// Exact and case-sensitive: "pt_BR" or "PtBr" name nothing.
std::optional<AppLocale> appLocaleFromName(const QString &name);

QString languageCode(AppLocale locale);
std::optional<QString> scriptCode(AppLocale locale);
std::optional<QString> countryCode(AppLocale locale);
// "pt_BR" for ptBr, the language code alone where there is no country.
QString toolkitLocaleName(AppLocale locale);
QLocale toolkitLocale(AppLocale locale);

// The language picker's name and the lower-case country code of its flag.
QString localeName(AppLocale locale);
QString flagCountryCode(AppLocale locale);

// A platform locale as its codes, deprecated codes already replaced.
struct DeviceLocale {
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    // A BCP 47 or POSIX tag: "de-AT", "zh-Hant-TW", "pt_PT.UTF-8".
    static DeviceLocale parse(const QString &tag);
    // The platform's first preferred locale.
    static DeviceLocale fromPlatform();
    bool operator==(const DeviceLocale &) const = default;
};

class AppLocaleUtils {
public:
    static const AppLocaleUtils &instance();

    AppLocale baseLocale() const { return AppLocale::en; }
    const QList<AppLocale> &locales() const { return allAppLocales(); }
    // The toolkit locales of the 30 values, in order.
    QList<QLocale> supportedLocales() const;

    AppLocale findDeviceLocale() const;
    AppLocale findLocale(const DeviceLocale &device) const;
};

} // namespace wendrake
