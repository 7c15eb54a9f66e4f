/*
 * Exercises SqliteConnection on a fresh database file in a temporary folder. It checks that bound
 * values of every kind read back as they went in, and that failures carry SQLite's extended codes
 * and messages. It also checks that a write waits out another handle's lock, that text holding
 * several statements or a wrong parameter count is refused, and which tables each prepared
 * statement reads and writes. Changed tables are reported only after a commit, and a read-only
 * opening never writes. Each test starts from the fixture's two tables with the change set already
 * emptied, so every takeChangedTables expectation counts only that test's own writes.
 */
#include "core/db/sqlite_connection.h"
#include "db_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>
#include <thread>

using namespace wendrake;

namespace {

class SqliteConnectionTest : public ::testing::Test {
protected:
    // Table t has one column per constraint that the failure test needs: k is the integer primary
    // key, n is NOT NULL with a default and a CHECK against the empty string, and u is UNIQUE.
    // Column v carries no constraint, so the round-trip test can store any value in it.
    void SetUp() override
    {
        auto opened =
            SqliteConnection::open(dir.filePath(QStringLiteral("c.sqlite")), SqliteConnection::Mode::ReadWriteCreate);
        // An ASSERT inside SetUp stops SetUp, and the test body is then skipped; the streamed text
        // prints the open error.
        ASSERT_TRUE(opened) << opened.error().toString().toStdString();
        db = std::move(*opened);
        ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v ANY, "
                                               "n TEXT NOT NULL DEFAULT 'x' CHECK (n <> ''), u TEXT UNIQUE)")));
        ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE other (x INTEGER)")));
        // Throws away whatever the schema statements left in the change set, so later
        // takeChangedTables results hold only the test's own writes.
        db->takeChangedTables();
    }

    // Declared before db, so it is destroyed after it: members are destroyed in reverse order,
    // which closes the connection before the folder and its database file are removed.
    QTemporaryDir dir;
    std::unique_ptr<SqliteConnection> db;
};

TEST_F(SqliteConnectionTest, BoundValuesOfEveryKindComeBackUnchanged)
{
    // Each kind appears with its edge values: null, zero, both int64 extremes, a real, a null
    // QString, and text that looks like SQL and must be stored as data. The explicit length 21
    // keeps the embedded NUL and the two UTF-16 units of the emoji (3+1+6+1+7+1+2). The length 7
    // keeps the three leading bytes of the blob, NULs included, along with the empty blob.
    const SqlValue values[] = {
        std::monostate{},
        std::int64_t(0),
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        2.5,
        QString(),
        QStringLiteral("it's \"quoted\" 100% _x_ ; DROP TABLE t; --"),
        QString::fromUtf16(u"nul\0inside ünïcødé 🙂", 21),
        QByteArray("\0\1\2blob", 7),
        QByteArray(),
    };
    for (const SqlValue &v : values) {
        // Emptying the table each round leaves exactly one row, so front() is the value bound in
        // this round.
        ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM t")));
        ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {v}));
        auto rows = db->select(QStringLiteral("SELECT v, typeof(v) AS kind FROM t"));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u);
        // describe(v) names the value in the failure output, since several of these values do not
        // print readably.
        EXPECT_EQ(rows->front().value(u"v"), v) << describe(v).toStdString();
    }
}

TEST_F(SqliteConnectionTest, FailuresCarryExtendedCodesAndMessages)
{
    // This row gives the primary-key case (k = 1) and the unique case (u = 'a') something to
    // collide with.
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (k, u) VALUES (1, 'a')")));
    // Each case pairs a statement with the extended result code it must fail with and a fragment
    // that the message must contain.
    struct Case {
        const char *sql;
        int code;
        const char *message;
    } cases[] = {
        {"INSERT INTO t (k) VALUES (1)", SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: t.k"},
        {"INSERT INTO t (u) VALUES ('a')", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.u"},
        {"INSERT INTO t (n) VALUES (NULL)", SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: t.n"},
        {"INSERT INTO t (n) VALUES ('')", SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed"},
        {"SELEC 1", SQLITE_ERROR, "near \"SELEC\": syntax error"},
        {"SELECT * FROM missing", SQLITE_ERROR, "no such table: missing"},
    };
    for (const Case &c : cases) {
        auto done = db->execute(QString::fromLatin1(c.sql));
        ASSERT_FALSE(done) << c.sql;
        const auto *f = done.error().as<SqliteFailure>();
        ASSERT_TRUE(f) << c.sql;
        EXPECT_EQ(f->code, c.code) << c.sql;
        EXPECT_TRUE(f->message.contains(QLatin1String(c.message))) << f->message.toStdString();
        // The failure keeps the exact statement text it came from, not a rewritten form.
        EXPECT_EQ(f->sql, QLatin1String(c.sql));
    }
    // The connection stays usable after failures.
    EXPECT_TRUE(db->execute(QStringLiteral("INSERT INTO t (k) VALUES (2)")));
}

// A second raw handle holds a read transaction for about 300 ms. The connection's write must keep
// waiting until the lock is released instead of returning a busy error.
TEST_F(SqliteConnectionTest, AWriteWaitsForAnotherReaderOfTheFileInsteadOfFailing)
{
    // Another program reading the file (a backup, an inspector) holds a shared lock for a moment.
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.filePath(QStringLiteral("c.sqlite")).toUtf8().constData(), &reader,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    // BEGIN alone takes no lock; the SELECT inside the open transaction takes the shared lock, and
    // COMMIT releases it.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Runs while the other thread still holds the shared lock, so it can only succeed by waiting
    // past the COMMIT.
    const auto written = db->execute(QStringLiteral("INSERT INTO t (k) VALUES (1)"));
    // Joined before closing, so the thread's COMMIT never runs on a closed handle.
    release.join();
    sqlite3_close(reader);
    EXPECT_TRUE(written) << written.error().toString().toStdString();
}

TEST_F(SqliteConnectionTest, OneStatementAtATime)
{
    // Trailing text after the first statement is refused, not run.
    auto done = db->execute(QStringLiteral("INSERT INTO t (k) VALUES (7); DROP TABLE other"));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().as<SqliteFailure>()->code, SQLITE_MISUSE);
    // Nothing in the text ran: t has no row, and other still exists with its column, so the
    // trailing DROP was not run either.
    EXPECT_EQ(db->select(QStringLiteral("SELECT count(*) FROM t"))->front().at(0), SqlValue(std::int64_t(0)));
    EXPECT_TRUE(db->columnExists(QStringLiteral("other"), QStringLiteral("x")).value());

    // Two placeholders but one value: the call must fail with SQLITE_RANGE rather than run with a
    // missing parameter.
    auto wrongCount = db->execute(QStringLiteral("INSERT INTO t (k, v) VALUES (?, ?)"), {std::int64_t(1)});
    ASSERT_FALSE(wrongCount);
    EXPECT_EQ(wrongCount.error().as<SqliteFailure>()->code, SQLITE_RANGE);
}

TEST_F(SqliteConnectionTest, StatementsKnowTheirTablesAndCommittedChangesAreReported)
{
    // Reads and writes are separate sets. A table that is only written, such as an INSERT target
    // or a DELETE without WHERE, is not listed as read, while UPDATE with x = x + 1 puts other in
    // both.
    struct Case {
        const char *sql;
        QSet<QString> reads;
        QSet<QString> writes;
    } cases[] = {
        {"SELECT count(*) FROM t", {QStringLiteral("t")}, {}},
        {"SELECT t.v FROM t JOIN other ON other.x = t.k", {QStringLiteral("t"), QStringLiteral("other")}, {}},
        {"INSERT INTO t (k) SELECT x FROM other", {QStringLiteral("other")}, {QStringLiteral("t")}},
        {"DELETE FROM t", {}, {QStringLiteral("t")}},
        {"UPDATE other SET x = x + 1", {QStringLiteral("other")}, {QStringLiteral("other")}},
    };
    for (const Case &c : cases) {
        // Only prepared, never stepped, so the table sets come from the statement itself and not
        // from running it.
        auto stmt = db->prepare(QString::fromLatin1(c.sql));
        ASSERT_TRUE(stmt) << c.sql;
        EXPECT_EQ(stmt->readTables(), c.reads) << c.sql;
        EXPECT_EQ(stmt->writtenTables(), c.writes) << c.sql;
    }

    // A write that changes nothing is not a change.
    ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM t WHERE k = 99")));
    EXPECT_TRUE(db->takeChangedTables().isEmpty());
    // "DELETE FROM t" without WHERE is a change too.
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (k) VALUES (1)")));
    ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM t")));
    EXPECT_EQ(db->takeChangedTables(), QSet<QString>{QStringLiteral("t")});

    // Rolled back: nothing to report; an inner savepoint rolled back leaves the outer's changes.
    auto failed = db->transaction([&]() -> DbResult<void> {
        db->execute(QStringLiteral("INSERT INTO t (k) VALUES (1)"));
        return std::unexpected(DbError(DbClosed{}));
    });
    EXPECT_FALSE(failed);
    EXPECT_TRUE(db->takeChangedTables().isEmpty());
    // The inner transaction nests inside the outer one. Its failure undoes only the insert into t,
    // while the outer insert into other survives and is committed.
    auto nested = db->transaction([&]() -> DbResult<void> {
        db->execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"));
        EXPECT_FALSE(db->transaction([&]() -> DbResult<void> {
            db->execute(QStringLiteral("INSERT INTO t (k) VALUES (5)"));
            return std::unexpected(DbError(DbClosed{}));
        }));
        EXPECT_TRUE(db->takeChangedTables().isEmpty()) << "nothing is reported before the commit";
        return {};
    });
    EXPECT_TRUE(nested);
    // Only other is reported, since t's single insert was rolled back with the inner transaction.
    EXPECT_EQ(db->takeChangedTables(), QSet<QString>{QStringLiteral("other")});
    EXPECT_EQ(db->select(QStringLiteral("SELECT count(*) FROM t"))->front().at(0), SqlValue(std::int64_t(0)));
    EXPECT_EQ(db->select(QStringLiteral("SELECT count(*) FROM other"))->front().at(0), SqlValue(std::int64_t(1)));
    // Once the outer transaction has returned, no transaction is left open.
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(SqliteConnectionTest, ReadOnlyOpeningReadsColumnByColumnAndNeverWrites)
{
    // The two rows put text in v for k = 1 and an integer for k = 2, so each column read below
    // must keep its own type.
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (k, v) VALUES (1, 'a'), (2, 2)")));
    const QString path = dir.filePath(QStringLiteral("c.sqlite"));
    auto ro = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly);
    ASSERT_TRUE(ro);
    auto stmt = (*ro)->prepare(QStringLiteral("SELECT * FROM \"t\" ORDER BY k"));
    ASSERT_TRUE(stmt);
    // step() yields true while a row is ready and false once the rows are used up, as the third
    // call shows.
    ASSERT_TRUE(stmt->step().value());
    // Index 1 is v because SELECT * follows the declared column order k, v, n, u.
    EXPECT_EQ(stmt->columnName(1), QStringLiteral("v"));
    EXPECT_EQ(stmt->column(1), SqlValue(QStringLiteral("a")));
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->column(1), SqlValue(std::int64_t(2)));
    EXPECT_FALSE(stmt->step().value());

    auto write = (*ro)->execute(QStringLiteral("DELETE FROM t"));
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().as<SqliteFailure>()->code, SQLITE_READONLY);

    // Opening a missing file read-only does not create it; it fails with SQLITE_CANTOPEN.
    auto missing =
        SqliteConnection::open(dir.filePath(QStringLiteral("none.sqlite")), SqliteConnection::Mode::ReadOnly);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().as<SqliteFailure>()->code, SQLITE_CANTOPEN);
}

} // namespace
