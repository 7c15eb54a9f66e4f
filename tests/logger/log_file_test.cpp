/*
 * Tests the logger's file sink. Opening a file trims it if it is too large. Only severe-and-above
 * records are written, with multi-line detail flattened onto one line. A run marker can be
 * appended. A path whose directory cannot be created leaves the sink off while the in-memory ring
 * keeps recording. writeLinesToFile replaces a file's contents. SetUp starts logging and TearDown
 * calls logfile::reset after each test.
 */
#include "core/logger/log_ring.h"
#include "core/logger/log_setup.h"
#include "core/logger/logger.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;
using wendrake::test::readFile;
using wendrake::test::writeFile;

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { logStart(); }
    void TearDown() override { logfile::reset(); }
    QTemporaryDir dir;
};

TEST_F(LogFile, TrimsOnlyAboveOneMebibyte)
{
    // The two sizes sit on either side of the threshold: exactly 1048576 bytes stays whole, and
    // one byte more is cut down to its last 262144 bytes.
    for (qint64 size : {qint64(1048576), qint64(1048577)}) {
        const QString path = dir.filePath(QStringLiteral("app-%1.log").arg(size));
        QByteArray content(size, 'a');
        // For 1048577 bytes the kept tail begins at 1048577 - 262144 = 786433, so finding 'X'
        // first proves the tail, not the head, was kept.
        content[size - 262144] = 'X'; // first byte that survives a trim
        writeFile(path, content);
        ASSERT_TRUE(logfile::openLogFile(path));
        const QByteArray after = readFile(path);
        if (size == 1048576) {
            EXPECT_EQ(after.size(), size);
        } else {
            EXPECT_EQ(after.size(), 262144);
            EXPECT_EQ(after.at(0), 'X');
        }
    }
}

TEST_F(LogFile, OnlySevereAndAboveWithErrorOnOneLine)
{
    const QString path = dir.filePath(QStringLiteral("logs/app.log"));
    // The test never creates logs/, so the sink must create it before logFilePath reports the
    // path.
    logAddFile(path);
    ASSERT_EQ(logFilePath(), path);
    auto &log = appLogger(QStringLiteral("FileTest"));
    log.warning(QStringLiteral("just a warning"));
    log.severe(QStringLiteral("bad thing"), QStringLiteral("line one\nline two\nline three"));
    log.shout(QStringLiteral("worse thing"));
    const QString text = QString::fromUtf8(readFile(path));
    EXPECT_FALSE(text.contains(QStringLiteral("just a warning")));
    // The detail follows a colon with newlines turned into spaces, keeping each record on one
    // line.
    EXPECT_TRUE(text.contains(QStringLiteral("[ERROR] [app.FileTest] bad thing: line one line two line three\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[FATAL] [app.FileTest] worse thing\n")));
}

TEST_F(LogFile, RunMarker)
{
    const QString path = dir.filePath(QStringLiteral("app.log"));
    ASSERT_TRUE(logfile::openLogFile(path));
    logMarkRun(QStringLiteral("Wendrake 1.0.0"));
    const QString text = QString::fromUtf8(readFile(path));
    // The expected file holds a blank line, a timestamp to the second, a middle dot between double
    // spaces, the version and twenty dashes. Anchoring both ends means nothing else was written.
    const QRegularExpression re(QStringLiteral(
        "^\\n---- run started \\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}  \u00B7  Wendrake 1\\.0\\.0 -{20}\\n$"));
    EXPECT_TRUE(re.match(text).hasMatch()) << text.toStdString();
}

TEST_F(LogFile, UncreatableDirectoryLeavesTheSinkOffAndTheRingWorking)
{
    // A regular file named blocker makes blocker/logs impossible to create.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    writeFile(blocker, "a file where a directory should be");
    logAddFile(blocker + QStringLiteral("/logs/app.log"));
    EXPECT_FALSE(logFilePath().has_value());
    // Each add raises the revision by one, so an exact +1 shows the record reached the ring
    // without a file.
    const auto before = logRing().revision();
    appLogger(QStringLiteral("FileTest")).severe(QStringLiteral("still ringed"));
    EXPECT_EQ(logRing().revision(), before + 1);
    EXPECT_EQ(logRing().records().back().message, QStringLiteral("still ringed"));
}

TEST_F(LogFile, WriteLinesReplacesContent)
{
    const QString path = dir.filePath(QStringLiteral("app-logs.txt"));
    writeFile(path, "old content that is longer");
    // Lines are joined by newlines with no trailing newline, and the shorter output must truncate
    // the longer old content.
    auto result = wendrake::test::run(writeLinesToFile(path, {QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(readFile(path), QByteArray("a\nb"));
    auto failed = wendrake::test::run(writeLinesToFile(dir.filePath(QStringLiteral("no/such/dir/x")), {}));
    EXPECT_FALSE(failed.has_value());
}
