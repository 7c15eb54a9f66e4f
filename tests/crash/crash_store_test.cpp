/*
 * Checks how AppCrashStore names, writes, de-duplicates and caps crash files, with a clock the
 * fixture drives, and how crashText lays out one crash. Each fixture test gets a new temporary
 * directory with the store opened on it. Files land in its "app_crashes" subdirectory and are
 * listed by name, which here is also time order.
 */
#include "core/crash/app_crash_store.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

class CrashStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.open(QDir(dir.path()));
        // The clock reads `now` on every call, so a test moves time by assigning to `now` between
        // records.
        store.setClock([this] { return now; });
    }
    // Listing is sorted by name, so the oldest timestamped file comes first.
    QStringList files() const
    {
        return QDir(dir.filePath(QStringLiteral("app_crashes"))).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    AppCrashStore store;
    // Its milliseconds, 089, are the last digits of the first file's timestamp.
    QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
};

} // namespace

TEST_F(CrashStoreTest, NamesFilesByTimeAndWritesTheTextAsItIs)
{
    store.record(QStringLiteral("first"));
    // Same millisecond, and then a clock that went back: each gets the next free millisecond.
    store.record(QStringLiteral("second"));
    // Five seconds earlier would give a smaller name, yet the third file still gets 091, one past
    // the last name used.
    now = now.addSecs(-5);
    store.record(QStringLiteral("third"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("2026-03-04T05-06-07-089-logic.txt"),
                                    QStringLiteral("2026-03-04T05-06-07-090-logic.txt"),
                                    QStringLiteral("2026-03-04T05-06-07-091-logic.txt")}));
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("app_crashes/2026-03-04T05-06-07-090-logic.txt"))),
              QByteArray("second"));
}

TEST_F(CrashStoreTest, StepsOverAFileOfTheSameName)
{
    // A file left from an earlier run already holds the name the clock gives.
    test::writeFile(dir.filePath(QStringLiteral("app_crashes/2026-03-04T05-06-07-089-logic.txt")), "older run");
    store.record(QStringLiteral("new"));
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("app_crashes/2026-03-04T05-06-07-089-logic.txt"))),
              QByteArray("older run"));
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("app_crashes/2026-03-04T05-06-07-090-logic.txt"))),
              QByteArray("new"));
}

TEST_F(CrashStoreTest, RepeatsAreDroppedAndTheStoreIsCapped)
{
    // Fifty identical texts leave one file.
    for (int i = 0; i < 50; ++i)
        store.record(QStringLiteral("same"));
    EXPECT_EQ(files().size(), 1);

    // Files of any name count towards the ten kept; "0..." sorts first and goes first.
    test::writeFile(dir.filePath(QStringLiteral("app_crashes/0-foreign.txt")), "x");
    for (int i = 0; i < 25; ++i) {
        // A second apart, each record gets a time of its own rather than a stepped millisecond.
        now = now.addSecs(1);
        store.record(QStringLiteral("error %1").arg(i));
    }
    const QStringList kept = files();
    ASSERT_EQ(kept.size(), AppCrashStore::kept);
    EXPECT_FALSE(kept.contains(QStringLiteral("0-foreign.txt")));
    // 20 per run: "same" and errors 0..18 were written; the newest kept is error 18.
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("app_crashes/") + kept.last())), QByteArray("error 18"));
}

// A plain file where the directory should go keeps open from succeeding.
TEST(CrashStore, StaysOffWhereTheDirectoryCannotBeMade)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("app_crashes")), "a file, not a directory");
    AppCrashStore store;
    store.open(QDir(dir.path()));
    EXPECT_FALSE(store.isOpen());
    // With the store off, record must simply return; the test has nothing else to check.
    store.record(QStringLiteral("lost"));
}

TEST(CrashText, LayoutOfTheText)
{
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    // The layout is the header, a blank line, "time: " with the UTC time to the millisecond and a
    // Z, a blank line, then the stack or "(no stack trace)", and a final line feed.
    EXPECT_EQ(crashText(QStringLiteral("Uncaught X: y"), std::nullopt, at),
              QStringLiteral("Uncaught X: y\n\ntime: 2026-01-02T03:04:05.006Z\n\n(no stack trace)\n"));
    EXPECT_EQ(crashText(QStringLiteral("h"), QStringLiteral("#0  f (a.cpp:1:2)"), at),
              QStringLiteral("h\n\ntime: 2026-01-02T03:04:05.006Z\n\n#0  f (a.cpp:1:2)\n"));
}
