#pragma once

#include "core/localization/app_locale.h"
#include "core/model/region.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace wendrake {

// Where the detector reads the machine's time and language. Any of the three may throw; the
// detection then fails as a whole and the caller asks the network instead.
struct RegionSource {
    // Whole minutes east of UTC, truncated.
    std::function<int()> offsetMinutes;
    std::function<QString()> zoneName;
    std::function<QString()> localeName;
};
// The local offset, the system zone's IANA id and the platform locale's name.
RegionSource systemRegionSource();

// A platform locale name as (language, country): "pt-BR" → ("pt", "BR"), "zh_Hans_CN" → ("zh", "CN").
struct ParsedLocale {
    QString language;
    std::optional<QString> country;
    bool operator==(const ParsedLocale &) const = default;
};
ParsedLocale parseLocaleName(const QString &name);

// Guesses the user's country offline from the time zone and the locale. It recognises Iran,
// Afghanistan, Türkiye, China, Russia and Brazil and answers "US" for everything else.
class RegionDetector {
public:
    // One of "IR", "AF", "TR", "CN", "RU", "BR", "US". Throws what the source throws.
    static QString detect(const RegionSource &source);
    // The same from given values; `zoneName` lower-cased and trimmed already.
    static QString detect(int offsetMinutes, const QString &zoneName, const QString &localeName);
    // The country a zone name names, by the city table and the name rules.
    static std::optional<QString> countryOfZoneName(const QString &zoneName, int offsetMinutes);
    // The countries a whole-hour offset may belong to.
    static std::vector<QString> candidatesForOffset(int offsetMinutes);
};

struct RegionLocale {
    Region region = Region::other;
    AppLocale locale = AppLocale::en;
    bool operator==(const RegionLocale &) const = default;
};
// A detected or looked-up country code (any case) as region and language; anything unknown is
// (other, en).
RegionLocale regionLocaleOf(const QString &code);

// The region a newly chosen language suggests, or none when the region should stay.
std::optional<Region> regionForLocale(AppLocale locale, Region current);

} // namespace wendrake
