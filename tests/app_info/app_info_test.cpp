/*
 * Tests the app-info record and its provider. The record's derived texts are compared verbatim:
 * user agent, presented version, three-line summary and debug string. Release keys are mapped to
 * releases, and a set of executable paths is classified as store-package or not. The provider
 * fills the record from the running application, but fails with a named error unless the
 * environment provider has been overridden.
 */
#include "core/app_info/app_info.h"

#include "support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// A fixed record that differs only by environment, so every derived text can be compared as a
// literal.
AppInfoEntity entity(Environment environment)
{
    return AppInfoEntity{
        .name = QStringLiteral("Wendrake"),
        .version = QStringLiteral("1.2.3"),
        .buildNumber = QStringLiteral("45"),
        .release = Release::microsoftStore,
        .operatingSystem = QStringLiteral("windows"),
        .operatingSystemVersion = QStringLiteral("10.0.19045"),
        .environment = environment,
    };
}

} // namespace

TEST(AppInfoEntity, DerivedTexts)
{
    const AppInfoEntity prod = entity(Environment::prod);
    const AppInfoEntity dev = entity(Environment::dev);
    // The user agent is built from the version and operating system, not the name or build number.
    // Only the dev environment adds " dev" to the presented version and "[dev]" to the summary.
    EXPECT_EQ(prod.userAgent(), QStringLiteral("QuorvelNext/1.2.3 (windows) like ClashMeta v2ray sing-box"));
    EXPECT_EQ(prod.presentVersion(), QStringLiteral("1.2.3"));
    EXPECT_EQ(dev.presentVersion(), QStringLiteral("1.2.3 dev"));
    EXPECT_EQ(dev.format(), QStringLiteral("Wendrake v1.2.3 (45) [dev]\nmicrosoftStore release\nwindows [10.0.19045]"));
    EXPECT_EQ(prod.toString(), QStringLiteral("AppInfoEntity(name: Wendrake, version: 1.2.3, buildNumber: 45, "
                                              "release: microsoftStore, operatingSystem: windows, "
                                              "operatingSystemVersion: 10.0.19045, environment: prod)"));
}

TEST(Release, KeysAndStorePaths)
{
    // Keys are the hyphenated lowercase forms. Both an empty string and the enumerator's own
    // spelling yield no release.
    EXPECT_EQ(releaseFromKey(QStringLiteral("microsoft-store")), Release::microsoftStore);
    EXPECT_EQ(releaseFromKey(QStringLiteral("google-play")), Release::googlePlay);
    EXPECT_EQ(releaseFromKey(QString()), std::nullopt);
    EXPECT_EQ(releaseFromKey(QStringLiteral("microsoftStore")), std::nullopt) << "the key, not the name";

    // The cases expect a store package only when a "WindowsApps" folder under Program Files is on
    // the path, compared without regard to case. A folder whose name merely ends in those letters,
    // or a file named that way, does not count.
    struct Case {
        const char *path;
        bool store;
    } cases[] = {
        {R"(C:\Program Files\WindowsApps\Quorvel_1.0_x64\Wendrake.exe)", true},
        {R"(C:\PROGRAM FILES\WINDOWSAPPS\Q\Wendrake.exe)", true},
        {R"(C:\Program Files\Wendrake\Wendrake.exe)", false},
        {R"(C:\Users\me\MyWindowsApps\Wendrake.exe)", false},
        {R"(C:\Program Files\WindowsApps.exe)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isStorePackagePath(QString::fromUtf8(c.path)), c.store) << c.path;
    // Run as a test binary, the detected release is the general one.
    EXPECT_EQ(readRelease(), Release::general);
}

TEST(AppInfoProvider, FillsTheRecordAndNeedsTheEnvironment)
{
    {
        // This container lives only inside the block, so it is gone before the second one, which
        // has no overrides, is made.
        ProviderContainer container({environmentProvider.overrideWithValue(Environment::prod)});
        const auto info = test::run(container.future(appInfoProvider));
        ASSERT_TRUE(info) << info.error().message.toStdString();
        EXPECT_EQ(info->name, QCoreApplication::applicationName());
        EXPECT_FALSE(info->version.isEmpty());
        EXPECT_FALSE(info->buildNumber.isEmpty());
        EXPECT_EQ(info->release, Release::general);
        EXPECT_EQ(info->operatingSystem, QStringLiteral("linux"));
        EXPECT_EQ(info->environment, Environment::prod);
        EXPECT_EQ(info->userAgent(), QStringLiteral("QuorvelNext/") + info->version +
                                         QStringLiteral(" (linux) like ClashMeta v2ray sing-box"));
        // The summary has three lines, hence exactly two line breaks.
        EXPECT_EQ(info->format().count(u'\n'), 2);
    }
    ProviderContainer container;
    const auto failed = test::run(container.future(appInfoProvider));
    ASSERT_FALSE(failed);
    // Without an override the environment provider yields an error naming itself, and the info
    // provider passes that same message on.
    EXPECT_EQ(failed.error().message, QStringLiteral("override environmentProvider"));
}
