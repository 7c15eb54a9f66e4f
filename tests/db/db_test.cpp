/*
 * Exercises the Db class against a real SQLite file in a temporary folder. It covers opening on
 * the first statement, creating the schema, a single worker that runs jobs in the order sent and
 * answers on the Qt thread, all-or-nothing batches and transactions, query streams that run again
 * after writes, and closing. The small helpers build profile rows and send table jobs through
 * Db::run. Each test reads results back through the same Db or from the file itself with the
 * fixture helpers userVersionOf and schemaOf. Google Test builds a fresh DbTest per test, so no
 * two tests share a folder or file.
 */
#include "db_fixtures.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

#include <sqlite3.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// One fixed timestamp for every profile built here, so stored rows compare equal instead of
// following the clock.
const IsoDateTime storedAt = utcAt(2024, 3, 5, 10, 37, 9, 120000);

// The type follows from the url: with a url the row is remote, without one it is local. Only url
// is set among the optional fields, so profile("a", "A") is a local row with no url.
ProfileEntriesCompanion profile(const QString &id, const QString &name, std::optional<QString> url = std::nullopt)
{
    return ProfileEntriesCompanion::insert(id, url ? ProfileType::remote : ProfileType::local, false, name, storedAt,
                                           {.url = std::move(url)});
}

// Works on a bare connection, so the same insert can run inside a worker job or inside a
// transaction the test writes itself.
DbResult<std::int64_t> insertProfile(SqliteConnection &c, const ProfileEntriesCompanion &row)
{
    return ProfileEntriesTable{}.insert(c, row);
}

// The row is moved into the job so the job owns its copy while it waits in the worker's queue.
QCoro::Task<DbResult<std::int64_t>> insert(Db &db, ProfileEntriesCompanion row)
{
    return db.run<std::int64_t>([row = std::move(row)](SqliteConnection &c) { return insertProfile(c, row); });
}

// Reads every profile in rowid order, which is the order they were inserted.
std::vector<ProfileEntry> allProfiles(Db &db)
{
    return ok(db.run<std::vector<ProfileEntry>>(
        [](SqliteConnection &c) { return ProfileEntriesTable{}.select(c, QStringLiteral("ORDER BY rowid")); }));
}

// Whether this process holds the file open.
bool fileIsOpen(const QString &path)
{
    // The entries in /proc/self/fd are symlinks to resolved paths, so the target is made canonical
    // as well; otherwise a relative or symlinked path would never match. This only works where
    // /proc exists.
    const QString target = QFileInfo(path).canonicalFilePath();
    // QDir::System is included so descriptors that point at pipes or sockets are listed too, next
    // to plain files.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

class DbTest : public ::testing::Test {
protected:
    // The file sits two folders below the temporary directory, so a test can check that even its
    // parent folders appear only when needed.
    QString path() const { return dir.filePath(QStringLiteral("support/Wendrake/db.sqlite")); }
    QTemporaryDir dir;
};

TEST_F(DbTest, NothingTouchesTheDiskBeforeTheFirstStatement)
{
    Db db(path());
    // Building a Db must not create even the parent folder. The first statement opens, creates and
    // migrates the file, which then has version 7 and two schema entries.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()));
    ASSERT_TRUE(ok(db.select(QStringLiteral("SELECT 1"))).size() == 1);
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_EQ(userVersionOf(path()), 7);
    EXPECT_EQ(schemaOf(path()).size(), 2u);
}

TEST_F(DbTest, AFileAtTheCurrentVersionGetsNoSchemaStatement)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    writeSqlite(path(), {}, 7);
    Db db(path());
    // A file already at version 7 gets no tables created, so reading profile_entries fails with
    // SQLite's own message.
    auto read = run(db.select(QStringLiteral("SELECT * FROM profile_entries")));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().as<SqliteFailure>()->message, QStringLiteral("no such table: profile_entries"));
}

TEST_F(DbTest, AFileThatIsNoDatabaseFailsTheOpening)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // 4096 bytes of 'x' are no SQLite header. The failure comes wrapped in DbOpeningFailed, and
    // root() reaches the SQLite code underneath.
    writeFile(path(), QByteArray(4096, 'x'));
    Db db(path());
    auto read = run(db.select(QStringLiteral("SELECT 1")));
    ASSERT_FALSE(read);
    ASSERT_TRUE(read.error().as<DbOpeningFailed>());
    EXPECT_EQ(read.error().root().as<SqliteFailure>()->code, SQLITE_NOTADB);
    EXPECT_FALSE(fileIsOpen(path())) << "a failed opening lets go of the file";
}

TEST_F(DbTest, StatementsRunOnOneWorkerInOrderAndAnswerOnTheQtThread)
{
    Db db(path());
    // A temporary table: the order is the point here, not the disk.
    ASSERT_TRUE(ok(db.execute(QStringLiteral("CREATE TEMP TABLE seq (n INTEGER)"))) == 0);

    // Collects what each coroutine saw after its await: the order of answers, the threads the jobs
    // ran on, and whether every resume happened on the application thread.
    struct Log {
        std::vector<int> answered;
        QSet<QThread *> workers;
        bool answeredOnQtThread = true;
    } log;
    // A wrapper: an expected holding a bare pointer trips the coroutine library's null-handle check.
    struct Where {
        QThread *thread;
    };
    // Each coroutine inserts its number on the worker and, once resumed, logs where it resumed and
    // appends n. The answered list therefore shows completion order as seen from the Qt thread.
    auto one = [](Db *db, int n, Log *log) -> QCoro::Task<void> {
        auto done = co_await db->run<Where>([n](SqliteConnection &c) -> DbResult<Where> {
            auto inserted = c.execute(QStringLiteral("INSERT INTO seq (n) VALUES (?)"), {std::int64_t(n)});
            if (!inserted)
                return std::unexpected(inserted.error());
            return Where{QThread::currentThread()};
        });
        // With &= the flag stays false once any single resume happens off the application thread.
        log->answeredOnQtThread &= QThread::currentThread() == qApp->thread();
        if (done)
            log->workers.insert(done->thread);
        log->answered.push_back(n);
    };
    // All 1000 tasks are built first and then driven one by one; answers and rows must still come
    // out 0 to 999.
    std::vector<QCoro::Task<void>> tasks;
    for (int n = 0; n < 1000; ++n)
        tasks.push_back(one(&db, n, &log));
    for (auto &t : tasks)
        run(std::move(t));

    std::vector<int> expected(1000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(log.answered, expected);
    // A single thread across all 1000 jobs, and not the application thread.
    ASSERT_EQ(log.workers.size(), 1);
    EXPECT_NE(*log.workers.begin(), qApp->thread());
    EXPECT_TRUE(log.answeredOnQtThread);

    // The rowid order shows that the worker also wrote in the order the jobs were sent.
    std::vector<int> stored;
    for (const SqlRow &r : ok(db.select(QStringLiteral("SELECT n FROM seq ORDER BY rowid"))))
        stored.push_back(int(std::get<std::int64_t>(r.at(0))));
    EXPECT_EQ(stored, expected);
}

TEST_F(DbTest, ABatchIsWrittenWholeOrNotAtAll)
{
    Db db(path());
    QSignalSpy changes(&db, &Db::tablesChanged);

    // The fourth insert repeats id "a" and breaks the primary key in the middle of the batch. The
    // profile and app proxy rows written before it must be undone as well.
    Batch failing;
    failing.insert(profile(QStringLiteral("a"), QStringLiteral("A")));
    failing.insert(AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("org.a")));
    failing.insert(profile(QStringLiteral("b"), QStringLiteral("B")));
    failing.insert(profile(QStringLiteral("a"), QStringLiteral("again")));
    failing.insert(profile(QStringLiteral("c"), QStringLiteral("C")));
    auto failed = run(db.batch(failing));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().as<SqliteFailure>()->code, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_TRUE(allProfiles(db).empty());
    EXPECT_TRUE(ok(db.select(QStringLiteral("SELECT * FROM app_proxy_entries"))).empty());

    Batch refused;
    refused.insert(profile(QStringLiteral("d"), QStringLiteral("D")));
    // An empty name is refused with InvalidDataException, not an SQLite failure, and the valid "d"
    // row before it is not kept either.
    refused.insert(profile(QStringLiteral("e"), QString()));
    EXPECT_TRUE(run(db.batch(refused)).error().as<InvalidDataException>());
    EXPECT_TRUE(allProfiles(db).empty());
    // A job of our own in a transaction: its failure undoes what it wrote.
    auto undone = run(db.transaction<void>([](SqliteConnection &c) -> DbResult<void> {
        if (auto inserted = insertProfile(c, profile(QStringLiteral("t"), QStringLiteral("T"))); !inserted)
            return std::unexpected(inserted.error());
        return std::unexpected(DbError(InvalidDataException{QStringLiteral("name"), QStringLiteral("taken")}));
    }));
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().as<InvalidDataException>()->message, QStringLiteral("taken"));
    EXPECT_TRUE(allProfiles(db).empty());
    // processEvents delivers any queued signal first, so a count of zero really means no emission.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0) << "nothing was committed, so nothing changed";

    Batch good;
    good.insert(profile(QStringLiteral("a"), QStringLiteral("A")));
    good.insert(AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("org.a")));
    // A batch can mix companion inserts with raw statements; this UPDATE finds the row inserted
    // earlier in the same batch.
    good.execute(QStringLiteral("UPDATE profile_entries SET pinned = ? WHERE id = ?"),
                 {std::int64_t(1), QStringLiteral("a")});
    ASSERT_TRUE(run(db.batch(good)));
    ASSERT_EQ(allProfiles(db).size(), 1u);
    EXPECT_TRUE(allProfiles(db).front().pinned);
    // The signal may already have come during run(); otherwise the test waits up to a second. The
    // one emission names both tables written.
    ASSERT_TRUE(changes.count() == 1 || changes.wait(1000));
    EXPECT_EQ(changes.at(0).at(0).value<QSet<QString>>(),
              (QSet<QString>{QStringLiteral("profile_entries"), QStringLiteral("app_proxy_entries")}));
}

TEST_F(DbTest, QueryStreamsRunAgainAfterWritesToTheirTables)
{
    Db db(path());
    // watch runs the query once right away, then again after a committed write changes rows in a
    // table it reads.
    auto stream = db.watch(QStringLiteral("SELECT id, name FROM profile_entries ORDER BY id"));
    QSignalSpy emitted(stream.get(), &QueryStream::emitted);
    // Emissions may already have arrived while an earlier statement was awaited.
    int seen = 0;
    // Expects exactly one new emission since the last call. It waits only if none has come yet,
    // flags zero or several as a failure, and returns the latest rows, or an empty list when the
    // latest result holds no rows.
    auto next = [&]() -> SqlRows {
        if (emitted.count() == seen)
            emitted.wait(2000);
        if (emitted.count() != seen + 1) {
            ADD_FAILURE() << "expected one emission, got " << emitted.count() - seen;
            seen = emitted.count();
            return {};
        }
        seen = emitted.count();
        const auto &latest = *stream->latest();
        return latest ? *latest : SqlRows{};
    };
    auto names = [](const SqlRows &rows) {
        QStringList out;
        for (const SqlRow &r : rows)
            out << text(r, u"name");
        return out;
    };

    // The first emission is the initial run on the empty table; tables() names the table the query
    // reads.
    EXPECT_TRUE(next().empty());
    EXPECT_EQ(stream->tables(), QSet<QString>{QStringLiteral("profile_entries")});

    ok(insert(db, profile(QStringLiteral("a"), QStringLiteral("first"))));
    EXPECT_EQ(names(next()), QStringList{QStringLiteral("first")});

    ok(db.execute(QStringLiteral("UPDATE profile_entries SET name = ? WHERE id = ?"),
                  {QStringLiteral("renamed"), QStringLiteral("a")}));
    EXPECT_EQ(names(next()), QStringList{QStringLiteral("renamed")});

    // Writes elsewhere, and writes that change no row, leave the stream alone.
    ok(db.execute(QStringLiteral("INSERT INTO app_proxy_entries (mode, pkg_name) VALUES (?, ?)"),
                  {QStringLiteral("include"), QStringLiteral("x")}));
    // No row has id "none", so this DELETE changes nothing.
    ok(db.execute(QStringLiteral("DELETE FROM profile_entries WHERE id = ?"), {QStringLiteral("none")}));
    // The worker runs jobs in order, so once this round trip returns the writes above are done.
    // The short wait that follows can then show that no emission came.
    ok(db.select(QStringLiteral("SELECT 1")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(emitted.wait(200));
    EXPECT_EQ(emitted.count(), seen);

    ok(db.execute(QStringLiteral("DELETE FROM profile_entries")));
    EXPECT_TRUE(next().empty());

    // Several writes in a row: the stream ends on the last state.
    for (int i = 0; i < 5; ++i)
        ok(insert(db, profile(QString::number(i), QString::number(i))));
    while (emitted.wait(300)) {
    }
    EXPECT_EQ(names(*stream->latest().value()).size(), 5);

    // Closing the Db closes its open streams, each once.
    QSignalSpy closed(stream.get(), &QueryStream::closed);
    ASSERT_TRUE(run(db.close()));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(stream->isClosed());
}

TEST_F(DbTest, CloseLetsGoOfTheFileForGood)
{
    Db db(path());
    ok(insert(db, profile(QStringLiteral("a"), QStringLiteral("A"))));
    // After a write the connection holds the file; after close it must not, so the file can be
    // deleted.
    EXPECT_TRUE(fileIsOpen(path()));
    ASSERT_TRUE(run(db.close()));
    EXPECT_FALSE(fileIsOpen(path()));
    EXPECT_TRUE(QFile::remove(path()));

    // A closed Db answers with DbClosed instead of opening the file again, so the deleted file
    // stays gone.
    auto after = run(db.select(QStringLiteral("SELECT 1")));
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().as<DbClosed>());
    EXPECT_FALSE(QFileInfo::exists(path())) << "a closed Db does not open again";

    // fresh never ran a statement, so closing it must not create the file.
    Db fresh(path());
    ASSERT_TRUE(run(fresh.close()));
    EXPECT_FALSE(QFileInfo::exists(path())) << "closing a Db that never opened touches nothing";
}

TEST_F(DbTest, TheJobsSentAreDoneAndTheWorkerGoneOnceTheEventLoopEnds)
{
    // The program's Db lives until the process ends: its worker must not outlast the event loop
    // into the destruction of the process' static objects.
    Db db(path());
    // released holds the first job on the worker until the event loop is ending; laterRan shows
    // that the job queued behind it still ran.
    std::atomic<bool> released = false;
    std::atomic<bool> laterRan = false;
    auto slow = db.run<int>([&](SqliteConnection &) -> DbResult<int> {
        // The worker blocks here until the timer below sets released and notifies it.
        released.wait(false);
        QThread::msleep(50); // still at work when the loop has ended
        return 1;
    });
    auto later = db.run<int>([&](SqliteConnection &) -> DbResult<int> {
        laterRan = true;
        return 2;
    });
    // Runs once exec starts. It frees the worker and quits at once, so the loop ends while slow is
    // still sleeping and later is still queued.
    QTimer::singleShot(0, qApp, [&] {
        released = true;
        released.notify_all();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(laterRan) << "a job was still waiting when the event loop had ended";
    EXPECT_EQ(ok(std::move(slow)), 1);
    EXPECT_EQ(ok(std::move(later)), 2);

    // Once the loop has ended, the Db refuses new statements with DbClosed.
    auto after = run(db.select(QStringLiteral("SELECT 1")));
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().as<DbClosed>());
}

TEST_F(DbTest, HostileTextIsStoredAndReadBackUnchanged)
{
    Db db(path());
    // Quotes, LIKE wildcards, an SQL fragment, an embedded NUL (the length 12 is given so the NUL
    // does not end the string), and a long non-ASCII string.
    const QString values[] = {
        QStringLiteral("it's"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("100%"),
        QStringLiteral("a_b"),
        QStringLiteral("x'); DROP TABLE profile_entries; --"),
        QString::fromUtf16(u"before\0after", 12),
        QString(10000, u'é'),
    };
    int n = 0;
    for (const QString &v : values) {
        const QString id = QStringLiteral("id%1").arg(n++);
        // Each value serves as both name and url, so every row is remote.
        ok(insert(db, profile(id, v, v)));
        // Both values are bound as parameters and must match exactly. The size check below would
        // catch text cut short at the NUL.
        auto found = ok(db.run<std::vector<ProfileEntry>>([v](SqliteConnection &c) {
            return ProfileEntriesTable{}.select(c, QStringLiteral("WHERE name = ? AND url = ?"), {v, v});
        }));
        ASSERT_EQ(found.size(), 1u) << "exactly the row, matched as plain text";
        EXPECT_EQ(found.front().id, id);
        EXPECT_EQ(found.front().name, v);
        EXPECT_EQ(found.front().url, v);
        EXPECT_EQ(found.front().name.size(), v.size());
    }
    EXPECT_EQ(allProfiles(db).size(), std::size(values));
}

} // namespace
