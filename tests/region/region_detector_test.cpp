/*
 * Checks how a country code is chosen from the clock offset, the zone name and the locale name.
 * RegionSource wraps the three as callables, so the table feeds fixed values, one test feeds a
 * throwing one and another reads the system's own. The remaining tests check the helpers that
 * parse a locale name and turn a code or a language into a region and an app language.
 */
#include "features/intro/widget/region_detector.h"
#include "support/local_zone.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

// offset is in minutes east of UTC: the POSIX zone <+0330>-3:30 used below reads as 210.
struct Case {
    int offset;
    const char *zone;
    const char *locale;
    const char *expected;
};

class DetectorTable : public ::testing::TestWithParam<Case> {};

TEST_P(DetectorTable, GivesTheCountry)
{
    const Case c = GetParam();
    // The lambdas capture c by reference, and c stays alive for the whole detect call.
    const RegionSource source{
        .offsetMinutes = [&] { return c.offset; },
        .zoneName = [&] { return QString::fromUtf8(c.zone); },
        .localeName = [&] { return QString::fromUtf8(c.locale); },
    };
    EXPECT_EQ(RegionDetector::detect(source).toStdString(), c.expected)
        << c.offset << " [" << c.zone << "] " << c.locale;
}

const QString kLong = QString(1000, u'x');

// Offset 210 wins over any zone or locale. 270 gives IR only with fa_IR and AF otherwise, even
// with an Asia/Tehran zone. Zone names are matched with case and blanks folded, and abbreviations
// such as CST are resolved by the offset. A zone that names no known city leaves the offset and
// the locale to decide, and there the language counts: pt-PT at -120 gives BR. Offsets of a whole
// day, or one minute off, give US.
INSTANTIATE_TEST_SUITE_P(
    Rules, DetectorTable,
    ::testing::Values(
        // Iran's offsets decide before anything else.
        Case{210, "Europe/Berlin", "en_US", "IR"}, Case{270, "", "fa_IR", "IR"}, Case{270, "", "fa_AF", "AF"},
        Case{270, "", "ps_AF", "AF"}, Case{270, "Asia/Tehran", "en_US", "AF"},
        // The city table, case and blanks folded.
        Case{60, "Asia/Tehran", "en_US", "IR"}, Case{180, " Europe/Istanbul ", "en_US", "TR"},
        Case{-180, "America/Sao Paulo", "en_US", "BR"}, Case{300, "Asia/Yekaterinburg", "de_DE", "RU"},
        Case{480, "Asia/Shanghai", "en_US", "CN"}, Case{60, "Europe/Paris", "fr_FR", "US"},
        // Abbreviations and long names.
        Case{180, "Turkey Standard Time", "en_US", "TR"}, Case{180, "TRT", "en_US", "TR"},
        Case{480, "CST", "en_US", "CN"}, Case{-360, "CST", "en_US", "US"}, Case{0, "Iran Standard Time", "en", "IR"},
        Case{180, "Russian Standard Time", "en_US", "RU"}, Case{-180, "E. South America Standard Time", "en", "BR"},
        Case{420, "N. Central Asia Standard Time", "en", "RU"}, Case{270, "Afghanistan Standard Time", "en", "AF"},
        // Candidates of the offset resolved by the locale.
        Case{180, "Etc/GMT-3", "ru_RU", "RU"}, Case{180, "Etc/GMT-3", "tr_TR", "TR"},
        Case{180, "Etc/GMT-3", "de_DE", "US"}, Case{120, "Europe/Kyiv", "uk_UA", "US"},
        Case{-180, "America/Argentina/Buenos_Aires", "pt_BR", "BR"},
        Case{-180, "America/Argentina/Buenos_Aires", "es_AR", "US"}, Case{480, "", "zh_Hans_CN", "CN"},
        Case{480, "", "zh-Hant", "CN"}, Case{180, "", "tr", "TR"}, Case{-120, "", "pt-PT.UTF-8", "BR"},
        // Bad input falls to the default.
        Case{0, "/", "en_US", "US"}, Case{0, "", "", "US"}, Case{180, "   ", "_", "US"}, Case{180, "", "C", "US"},
        Case{180, "", "POSIX", "US"}, Case{180, "", "en_US.UTF-8@euro", "US"}, Case{1440, "", "ru_RU", "US"},
        Case{-1440, "", "pt_BR", "US"}, Case{181, "", "ru_RU", "US"}, Case{-121, "", "pt_BR", "US"},
        Case{180, "Europe/Москва", "ru_RU", "RU"}, Case{0, "Europe/Москва", "en_US", "US"}));

// The long name alone matches nothing, but with a/ before it and /tehran after it the code is IR
// at offset 0, so the last path segment is what gets looked up, whatever the length.
TEST(RegionDetector, AVeryLongZoneNameMatchesNothing)
{
    EXPECT_EQ(RegionDetector::detect(0, kLong, QStringLiteral("en_US")), "US");
    EXPECT_EQ(RegionDetector::detect(0, QStringLiteral("a/") + kLong + QStringLiteral("/tehran"), QStringLiteral("en")), "IR");
}

// The language is lower-cased and the country kept, with a script part skipped and an encoding
// dropped; a bare _ gives no language, and C becomes c with no country.
TEST(RegionDetector, ParsesLocaleNames)
{
    const std::pair<const char *, ParsedLocale> cases[] = {
        {"fa_IR", {QStringLiteral("fa"), QStringLiteral("IR")}},
        {"pt-BR", {QStringLiteral("pt"), QStringLiteral("BR")}},
        {"en_US.UTF-8", {QStringLiteral("en"), QStringLiteral("US")}},
        {"zh_Hans_CN", {QStringLiteral("zh"), QStringLiteral("CN")}},
        {"EN", {QStringLiteral("en"), std::nullopt}},
        {"", {QString(), std::nullopt}},
        {"_", {QString(), std::nullopt}},
        {"C", {QStringLiteral("c"), std::nullopt}},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(parseLocaleName(QString::fromUtf8(name)), expected) << name;
}

// A throwing source is not caught: detect lets the exception out rather than falling back to US.
TEST(RegionDetector, ASourceThatThrowsFailsTheDetection)
{
    const RegionSource broken{
        .offsetMinutes = []() -> int { throw std::runtime_error("no clock"); },
        .zoneName = [] { return QString(); },
        .localeName = [] { return QString(); },
    };
    EXPECT_THROW(RegionDetector::detect(broken), std::runtime_error);
}

// With the zone set to UTC+3:30, the system source reports 210 minutes, which alone gives IR.
TEST(RegionDetector, TheRealSourceReadsTheLocalZone)
{
    const test::LocalZone zone("<+0330>-3:30");
    const RegionSource system = systemRegionSource();
    EXPECT_EQ(system.offsetMinutes(), 210);
    EXPECT_EQ(RegionDetector::detect(system), "IR");
}

// Codes match in any case, and AF also maps to fa. US, empty, three-letter, digit and ID codes all
// give other with en.
TEST(RegionLocale, MapsCodesToRegionAndLanguage)
{
    const std::pair<const char *, RegionLocale> cases[] = {
        {"IR", {Region::ir, AppLocale::fa}},    {"ir", {Region::ir, AppLocale::fa}},
        {"CN", {Region::cn, AppLocale::zhCn}},  {"RU", {Region::ru, AppLocale::ru}},
        {"af", {Region::af, AppLocale::fa}},    {"BR", {Region::br, AppLocale::ptBr}},
        {"TR", {Region::tr, AppLocale::tr}},    {"US", {Region::other, AppLocale::en}},
        {"", {Region::other, AppLocale::en}},   {"DEU", {Region::other, AppLocale::en}},
        {"12", {Region::other, AppLocale::en}}, {"ID", {Region::other, AppLocale::en}},
    };
    for (const auto &[code, expected] : cases)
        EXPECT_EQ(regionLocaleOf(QString::fromUtf8(code)), expected) << code;
}

// The second argument is kept only when it fits the language: fa keeps af but turns cn into ir,
// and ps turns ir into af. The four languages in the loop suggest no region.
TEST(RegionLocale, ALanguageSuggestsARegion)
{
    EXPECT_EQ(regionForLocale(AppLocale::fa, Region::af), Region::af);
    EXPECT_EQ(regionForLocale(AppLocale::fa, Region::cn), Region::ir);
    EXPECT_EQ(regionForLocale(AppLocale::ps, Region::ir), Region::af);
    EXPECT_EQ(regionForLocale(AppLocale::zhCn, Region::other), Region::cn);
    EXPECT_EQ(regionForLocale(AppLocale::ru, Region::other), Region::ru);
    EXPECT_EQ(regionForLocale(AppLocale::id, Region::other), Region::id);
    EXPECT_EQ(regionForLocale(AppLocale::tr, Region::other), Region::tr);
    EXPECT_EQ(regionForLocale(AppLocale::ptBr, Region::other), Region::br);
    for (const AppLocale locale : {AppLocale::en, AppLocale::zhTw, AppLocale::de, AppLocale::uk})
        EXPECT_EQ(regionForLocale(locale, Region::cn), std::nullopt) << name(locale).toStdString();
}

} // namespace
} // namespace wendrake
