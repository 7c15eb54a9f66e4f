// The 30 locales, their names and flags, and the best match for the device's locale.
#include "core/localization/app_locale.h"
#include "core/localization/locale_preferences.h"

#include "l10n_test_support.h"

#include <gtest/gtest.h>

using namespace wendrake;

TEST(AppLocale, FindsTheDeviceLocale)
{
    // pt-PT also maps to ptBr; zh-HK and bare zh go to zhCn, while zh-TW or a Hant script goes to
    // zhTw. The old code "in" resolves to id, gn-BR and xx-CN fall back on their region, and he
    // and iw fall back to en. POSIX forms with an encoding or an @modifier parse, and an empty tag
    // gives en.
    const std::vector<std::pair<const char *, AppLocale>> cases = {
        {"de-AT", AppLocale::de},        {"pt-PT", AppLocale::ptBr},   {"pt-BR", AppLocale::ptBr},
        {"zh-Hant-TW", AppLocale::zhTw}, {"zh-HK", AppLocale::zhCn},   {"zh", AppLocale::zhCn},
        {"zh-TW", AppLocale::zhTw},      {"zh-Hans", AppLocale::zhCn}, {"in-ID", AppLocale::id},
        {"gn-BR", AppLocale::ptBr},      {"he-IL", AppLocale::en},     {"iw-IL", AppLocale::en},
        {"fr-CA", AppLocale::fr},        {"en-US", AppLocale::en},     {"en", AppLocale::en},
        {"xx", AppLocale::en},           {"xx-CN", AppLocale::zhCn},   {"de_DE.UTF-8", AppLocale::de},
        {"ru_RU@euro", AppLocale::ru},   {"", AppLocale::en},
    };
    for (const auto &[tag, expected] : cases)
        EXPECT_EQ(AppLocaleUtils::instance().findLocale(DeviceLocale::parse(QString::fromLatin1(tag))), expected)
            << tag;
}

TEST(AppLocale, ParsesPlatformTags)
{
    // Parsing keeps the script, maps "in" to "id", upper-cases the region, keeps a numeric region,
    // and replaces the retired regions DD and BU with DE and MM.
    EXPECT_EQ(DeviceLocale::parse("zh-Hant-TW"), (DeviceLocale{"zh", "Hant", "TW"}));
    EXPECT_EQ(DeviceLocale::parse("in_id"), (DeviceLocale{"id", "", "ID"}));
    EXPECT_EQ(DeviceLocale::parse("es-419"), (DeviceLocale{"es", "", "419"}));
    EXPECT_EQ(DeviceLocale::parse("de-DD"), (DeviceLocale{"de", "", "DE"}));
    EXPECT_EQ(DeviceLocale::parse("my-BU"), (DeviceLocale{"my", "", "MM"}));
}

TEST(AppLocale, NamesCodesAndFlags)
{
    const auto &all = allAppLocales();
    ASSERT_EQ(all.size(), 30);
    EXPECT_EQ(all.first(), AppLocale::en);
    EXPECT_EQ(all.last(), AppLocale::zhTw);
    // Every locale round-trips through name() and appLocaleFromName(), has no script code, and has
    // a flag country of two lower-case letters.
    for (AppLocale l : all) {
        EXPECT_EQ(appLocaleFromName(name(l)), l);
        EXPECT_FALSE(scriptCode(l));
        EXPECT_EQ(flagCountryCode(l).size(), 2);
        EXPECT_EQ(flagCountryCode(l), flagCountryCode(l).toLower());
    }
    EXPECT_EQ(name(AppLocale::ptBr), "ptBr");
    EXPECT_EQ(languageCode(AppLocale::ptBr), "pt");
    EXPECT_EQ(countryCode(AppLocale::ptBr), "BR");
    EXPECT_FALSE(countryCode(AppLocale::de));
    EXPECT_EQ(toolkitLocaleName(AppLocale::zhTw), "zh_TW");
    EXPECT_EQ(toolkitLocaleName(AppLocale::fa), "fa");
    EXPECT_EQ(localeName(AppLocale::ptBr), "Portuguese (Brazil)");
    EXPECT_EQ(flagCountryCode(AppLocale::ptBr), "br");
    // The flag's country need not match the language code: hy gives am, am gives et, and ps gives
    // af.
    EXPECT_EQ(flagCountryCode(AppLocale::hy), "am");
    EXPECT_EQ(flagCountryCode(AppLocale::am), "et");
    EXPECT_EQ(flagCountryCode(AppLocale::ps), "af");
    EXPECT_EQ(localeName(AppLocale::zhCn), "中文 (中国)");
    EXPECT_EQ(localeName(AppLocale::uz), "Oʻzbekcha");
    // appLocaleFromName matches names exactly, so other separators, other letter case, bare "zh"
    // and empty text are all rejected.
    for (const char *bad : {"pt_BR", "PtBr", "zh", "EN", ""})
        EXPECT_FALSE(appLocaleFromName(QString::fromLatin1(bad))) << bad;

    // supportedLocales holds one QLocale per app locale; index 20 is Portuguese (Brazil), 28 is
    // Chinese (China) and 29 is Taiwan.
    const QList<QLocale> supported = AppLocaleUtils::instance().supportedLocales();
    ASSERT_EQ(supported.size(), 30);
    EXPECT_EQ(supported[20].language(), QLocale::Portuguese);
    EXPECT_EQ(supported[20].territory(), QLocale::Brazil);
    EXPECT_EQ(supported[28].language(), QLocale::Chinese);
    EXPECT_EQ(supported[28].territory(), QLocale::China);
    EXPECT_EQ(supported[29].territory(), QLocale::Taiwan);
}

TEST(LocalePreference, ReadsTheStoredName)
{
    int asked = 0;
    const auto device = [&asked] {
        ++asked;
        return AppLocale::de;
    };
    test::LogCapture log;
    // The device callback is asked only when nothing is stored; the counter stays at 1 through
    // every later call.
    EXPECT_EQ(localeFromStored(std::nullopt, device), AppLocale::de);
    EXPECT_EQ(asked, 1);
    // Stored "zh" resolves to zhCn even though appLocaleFromName rejects it, so the stored name is
    // read by a rule of its own.
    EXPECT_EQ(localeFromStored(QStringLiteral("zh"), device), AppLocale::zhCn);
    EXPECT_EQ(localeFromStored(QStringLiteral("zhTw"), device), AppLocale::zhTw);
    EXPECT_EQ(localeFromStored(QStringLiteral("fa"), device), AppLocale::fa);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.records.size(), 0u);

    // An unreadable stored name gives en without asking the device, and logs one SEVERE record
    // naming the value under the logger app.LocalePreferences.
    for (const char *bad : {"pt_BR", "PtBr", "FA"}) {
        EXPECT_EQ(localeFromStored(QString::fromLatin1(bad), device), AppLocale::en) << bad;
        EXPECT_EQ(log.count(Level::SEVERE, QStringLiteral("error setting locale: [%1]").arg(bad)), 1) << bad;
    }
    EXPECT_EQ(log.records.back().loggerName, "app.LocalePreferences");
    EXPECT_EQ(asked, 1);
}
