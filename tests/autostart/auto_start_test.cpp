// Start at login over a real autostart folder: enable, disable, the older entry rewritten, outside
// changes seen at the next re-read, and entries of our name that are not ours.
#include "features/auto_start/notifier/auto_start_notifier.h"
#include "features/auto_start/platform/xdg_auto_start.h"
#include "preferences/preferences_fixture.h"
#include "support/test_app_info.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// The path contains a space, so the Exec line must quote it.
const QString kProgram = QStringLiteral("/opt/Wendrake Apps/Wendrake");

class AutoStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pointing XDG_CONFIG_HOME at a temporary folder makes every entry land there. TearDown
        // puts back the previous value.
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    void TearDown() override
    {
        // The notifier is released before the container that built it.
        handle.notifier.reset();
        container.reset();
        qputenv("XDG_CONFIG_HOME", previous);
    }

    QString entry() const { return config.filePath(QStringLiteral("autostart/Wendrake.desktop")); }
    // Creates the autostart folder first, because the entry cannot be written into a folder that
    // does not exist.
    void writeEntry(const QByteArray &content) const
    {
        QDir(config.path()).mkpath(QStringLiteral("autostart"));
        QFile file(entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readEntry() const
    {
        QFile file(entry());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Returns the text after the first line that starts with "Exec=", or an empty string if there
    // is none.
    QString execOf() const
    {
        for (const QByteArray &line : readEntry().split('\n'))
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        return {};
    }

    // Builds a container whose app info, program path and re-read interval are fixed values. It
    // waits for the notifier, which the returned handle keeps alive.
    AutoStartNotifier &start(std::chrono::milliseconds reread = 900s)
    {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appInfoProvider.overrideWithValue(testAppInfo()),
            autoStartExecutableProvider.overrideWithValue(kProgram),
            autoStartRereadIntervalProvider.overrideWithValue(reread),
        });
        const auto built = run(container->future(autoStartNotifierProvider));
        EXPECT_TRUE(built.has_value());
        handle = *built;
        return *handle.notifier;
    }

    QTemporaryDir config;
    QByteArray previous;
    std::unique_ptr<ProviderContainer> container;
    AutoStartHandle handle;
};

const char *kOurs = "\"/opt/Wendrake Apps/Wendrake\" --autostart";

} // namespace

TEST(DesktopExec, QuotesThePathAsTheEntryRulesSay)
{
    struct Case {
        const char *path;
        bool quoted;
        const char *exec;
    };
    // Inside quotes, each of ", ` and $ gets a backslash. That backslash is escaped itself, so the
    // line holds two backslashes. % is doubled, and an unquoted path is written as it is.
    const Case cases[] = {
        {"/opt/Wendrake Apps/Wendrake", true, R"("/opt/Wendrake Apps/Wendrake" --autostart)"},
        {R"(/home/a "b"/W)", true, R"("/home/a \\"b\\"/W" --autostart)"},
        {"/home/$USER/`x`/W", true, R"("/home/\\$USER/\\`x\\`/W" --autostart)"},
        {"/home/100%/W", true, R"("/home/100%%/W" --autostart)"},
        {"/opt/Wendrake Apps/Wendrake", false, "/opt/Wendrake Apps/Wendrake --autostart"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(desktopExecLine(QString::fromUtf8(c.path), c.quoted, {QStringLiteral("--autostart")}),
                  QString::fromUtf8(c.exec));
    }
}

TEST_F(AutoStart, WithoutAnEntryItIsOffAndNothingIsWritten)
{
    AutoStartNotifier &notifier = start();
    EXPECT_FALSE(notifier.state());
    EXPECT_FALSE(QFile::exists(entry()));
}

TEST_F(AutoStart, EnableWritesTheQuotedPathWithItsArgumentAndDisableRemovesIt)
{
    AutoStartNotifier &notifier = start();
    run(notifier.enable());
    EXPECT_TRUE(notifier.state());
    EXPECT_EQ(execOf(), QString::fromLatin1(kOurs));
    // The entry begins with its group header, then the type, then the app name.
    EXPECT_TRUE(readEntry().startsWith("[Desktop Entry]\nType=Application\nName=Wendrake\n"));
    EXPECT_TRUE(run(notifier.updateStatus()));
    run(notifier.disable());
    EXPECT_FALSE(notifier.state());
    EXPECT_FALSE(QFile::exists(entry()));
    // Disabling what is not there is no failure.
    run(notifier.disable());
    EXPECT_FALSE(run(notifier.updateStatus()));
}

TEST_F(AutoStart, AnOlderEntryIsRewrittenAndCountsAsOn)
{
    // An entry whose Exec line has no quotes and no argument is rewritten to the current form and
    // read as on, and both steps are logged.
    writeEntry("[Desktop Entry]\nType=Application\nName=Wendrake\nExec=/opt/Wendrake Apps/Wendrake\n");
    LogCapture log;
    AutoStartNotifier &notifier = start();
    EXPECT_TRUE(notifier.state());
    EXPECT_EQ(execOf(), QString::fromLatin1(kOurs));
    EXPECT_TRUE(log.has(QStringLiteral("rewriting the auto start entry of an older version")));
    EXPECT_TRUE(log.has(QStringLiteral("auto start is [Enabled]")));
}

TEST_F(AutoStart, AChangeMadeOutsideIsSeenAtTheNextReread)
{
    // A 60 ms re-read picks up outside edits within the 2 s wait. Hidden=true,
    // X-GNOME-Autostart-enabled=false and a removed file each read as off, and restoring our
    // content reads as on.
    AutoStartNotifier &notifier = start(60ms);
    run(notifier.enable());
    const QByteArray ours = readEntry();
    writeEntry(ours + "Hidden=true\n");
    ASSERT_TRUE(waitUntil([&] { return !notifier.state(); }, 2s));
    writeEntry(ours);
    ASSERT_TRUE(waitUntil([&] { return notifier.state(); }, 2s));
    writeEntry(QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
    ASSERT_TRUE(waitUntil([&] { return !notifier.state(); }, 2s));
    writeEntry(ours);
    ASSERT_TRUE(waitUntil([&] { return notifier.state(); }, 2s));
    QFile::remove(entry());
    ASSERT_TRUE(waitUntil([&] { return !notifier.state(); }, 2s));
}

TEST_F(AutoStart, AnEntryOfOurNameThatIsNotOursReadsOffAndOnlyEnableReplacesIt)
{
    // Each case is a file of our name that is not our entry: binary data, another program, no
    // group, no argument, and 200 KiB of filler.
    const QByteArray cases[] = {
        QByteArray("\x00\x01\xff\xfe binary", 12),
        "[Desktop Entry]\nType=Application\nExec=/usr/bin/other-program --autostart\n",
        "Exec=\"/opt/Wendrake Apps/Wendrake\" --autostart\n", // no group
        "[Desktop Entry]\nExec=\"/opt/Wendrake Apps/Wendrake\"\n",  // no argument
        QByteArray(200 * 1024, 'x'),
    };
    for (const QByteArray &content : cases) {
        SCOPED_TRACE(content.left(40).toStdString());
        // TearDown then SetUp drop the previous notifier and container, so each case starts again
        // from start().
        TearDown();
        SetUp();
        writeEntry(content);
        AutoStartNotifier &notifier = start(40ms);
        EXPECT_FALSE(notifier.state());
        // 120 ms spans about three 40 ms re-reads, so the foreign entry is shown to stay off and
        // unchanged across them.
        QTest::qWait(120);
        EXPECT_FALSE(notifier.state());
        EXPECT_EQ(readEntry(), content) << "left as it was";
        // Enable replaces the foreign entry with ours.
        run(notifier.enable());
        EXPECT_EQ(execOf(), QString::fromLatin1(kOurs));
        EXPECT_TRUE(run(notifier.updateStatus()));
    }
}

TEST_F(AutoStart, AnUnreadableEntryIsLoggedAndCountsAsOff)
{
    // A folder at the entry's path makes reading it fail. The failure is logged and the state
    // counts as off.
    QDir(config.path()).mkpath(QStringLiteral("autostart/Wendrake.desktop"));
    LogCapture log;
    AutoStartNotifier &notifier = start(40ms);
    EXPECT_FALSE(notifier.state());
    EXPECT_TRUE(log.has(QStringLiteral("reading start at login failed")));
    // Enabling over it fails the action and leaves the state.
    EXPECT_THROW(run(notifier.enable()), std::runtime_error);
    EXPECT_FALSE(notifier.state());
}
