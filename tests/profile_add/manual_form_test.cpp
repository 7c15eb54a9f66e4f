/*
 * Unit tests of the manual-add form helpers: the interval label shown under the slider, the name
 * and URL checks run on submit, and the UserOverride built from the form's name, auto-update
 * switch and slider value.
 */
#include "features/profile/add/manual_form.h"

#include "core/localization/translations.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

TEST(ManualForm, IntervalTexts)
{
    const Translations t;
    // For a whole number of days the label keeps a trailing space, since the hour part is empty:
    // 24 gives "1 day ". 0 means Auto.
    const std::pair<int, const char *> table[] = {
        {0, "Auto"},   {1, "1 hour"},        {2, "2 hours"},  {23, "23 hours"},
        {24, "1 day "}, {25, "1 day 1 hour"}, {48, "2 days "}, {50, "2 days 2 hours"}, {96, "4 days "},
    };
    for (const auto &[hours, text] : table)
        EXPECT_EQ(genSliderText(t, hours), QString::fromUtf8(text)) << hours;
}

TEST(ManualForm, ChecksOnSubmit)
{
    const Translations t;
    EXPECT_EQ(manualNameError(QString(), t), QStringLiteral("Name is required"));
    EXPECT_EQ(manualNameError(QStringLiteral(""), t), QStringLiteral("Name is required"));
    // Not trimmed: blanks pass, and are sent trimmed.
    EXPECT_EQ(manualNameError(QStringLiteral("   "), t), std::nullopt);
    EXPECT_EQ(manualUserOverride(QStringLiteral("   "), false, 0).name, QString());

    // Rejected: an empty URL, proxy schemes such as vless and ss, text with no scheme, a control
    // byte inside the host, and a javascript: URL.
    const char *invalid[] = {"", "vless://00000000-0000-4000-8000-000000000000@10.0.0.1:443#a", "ss://YWJj@h:1",
                             "example", "http://exa\x01mple.com/sub", "javascript:alert(1)"};
    for (const char *url : invalid)
        EXPECT_EQ(manualUrlError(QString::fromUtf8(url), t), QStringLiteral("Invalid URL")) << url;
    // ftp passes the check, so it accepts more than http and https.
    const char *valid[] = {"https://sub.example.com/api/v1/client?token=abc", "http://127.0.0.1:8080/sub",
                           "ftp://files.example.org/profile.txt"};
    for (const char *url : valid)
        EXPECT_EQ(manualUrlError(QString::fromUtf8(url), t), std::nullopt) << url;
}

TEST(ManualForm, WhatIsSent)
{
    // 0.4 is cut to 0, which means Auto, so no interval is sent. The other optional fields stay
    // unset and the override version is 3.
    const UserOverride none = manualUserOverride(QStringLiteral(" Work "), false, 0.4);
    EXPECT_EQ(none.version, 3);
    EXPECT_EQ(none.name, QStringLiteral("Work"));
    EXPECT_FALSE(none.isAutoUpdateDisable);
    EXPECT_EQ(none.updateInterval, std::nullopt);
    EXPECT_EQ(none.adminPreference, UserAdminPreference::unset);
    EXPECT_EQ(none.keepTop, std::nullopt);
    EXPECT_EQ(none.extraSecurity, std::nullopt);

    // The interval is cut to whole hours and sent even while updates are off.
    const UserOverride off = manualUserOverride(QStringLiteral("Home"), true, 24.9);
    EXPECT_TRUE(off.isAutoUpdateDisable);
    EXPECT_EQ(off.updateInterval, 24);
    EXPECT_EQ(manualUserOverride(QStringLiteral("x"), false, 96).updateInterval, 96);
    EXPECT_EQ(manualUserOverride(QStringLiteral("x"), false, 1).updateInterval, 1);
}

} // namespace
} // namespace wendrake
