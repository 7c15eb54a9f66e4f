/*
 * Tests the start-up recovery of the database against real SQLite files in a temporary directory.
 * A healthy file is written through Db and then damaged by truncation, by random bytes with stray
 * -wal/-shm companions, by overwritten pages, or by a newer user version. openDatabase then runs
 * through a ProviderContainer whose dbProvider is overridden to that path. The checks cover the
 * failure kind passed to the ask callback, the backup bytes, the rows kept from intact pages
 * against those rebuilt from configuration files, and a new file that takes writes. Further tests
 * cover a slow close of the old database, salvageDb's lenient column reading, restoreSalvage's
 * per-row refusals and Db::deleteFiles's backup-before-remove order.
 */
#include "db_fixtures.h"

#include "core/db/db_provider.h"
#include "core/db/db_recovery.h"
#include "core/db/db_salvage.h"
#include "core/directories/app_directories.h"
#include "core/logger/log_ring.h"
#include "core/logger/log_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <thread>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono;

namespace {

// Row counts of the healthy file. The victim indices used below (40, 90, 110) and the kProfiles -
// 1 check all assume these counts stay above them.
constexpr int kProfiles = 150;
constexpr int kAppProxies = 60;

// Zero-padded to three digits, e.g. 7 gives "p007", so string order of ids matches numeric order
// and each id also names its configuration file "p007.json".
QString profileId(int i)
{
    return QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'));
}
// Unique in the file and kept only in the table's own pages (no index holds it).
QByteArray profileMarker(int i)
{
    return QStringLiteral("name-%1|").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
}
QString pkgName(int i)
{
    // "org.app" is seven characters, so the index sits at positions 7..9, e.g. pkgName(42) is
    // "org.app042|"; the last check of the first test reads it back with mid(7, 3).
    return QStringLiteral("org.app%1|").arg(i, 3, 10, QLatin1Char('0'));
}

// Row i's expected content, deterministic so it can be rebuilt after recovery and compared with
// operator==. Fields vary by i modulo small numbers so each optional column is set on some rows
// and empty on others. For example, i = 4 gives remote (4 % 3 != 0), an interval of 3604 s, usage
// and an expiry on 2030-01-05, and not pinned; i = 0 is local, active and pinned.
ProfileEntry originalProfile(int i)
{
    ProfileEntry e;
    e.id = profileId(i);
    e.type = i % 3 == 0 ? ProfileType::local : ProfileType::remote;
    // Only row 0 is active, so a recovered table with more than one active row would fail the
    // comparison.
    e.active = i == 0;
    e.name = QString::fromUtf8(profileMarker(i)) + QStringLiteral(" with some words to fill the page");
    // Only remote rows carry a subscription URL; a rebuilt row is recognised by having none.
    if (e.type == ProfileType::remote)
        e.url = QStringLiteral("https://sub.example.net/link/%1?token=%2").arg(i).arg(QString(40, u'x'));
    e.lastUpdate = utcAt(2024, 3, 5, 10, 37, i % 60, 120000);
    if (i % 2 == 0)
        e.updateInterval = seconds(3600 + i);
    if (i % 4 == 0) {
        e.upload = i * 1000;
        e.download = i * 2000;
        e.total = std::int64_t(1) << 40;
        e.expire = utcAt(2030, 1, 1 + unsigned(i % 28));
    }
    e.webPageUrl = QStringLiteral("https://example.net/page/%1").arg(i);
    e.populatedHeaders = QStringLiteral("{\"profile-title\":\"title %1\"}").arg(i);
    e.pinned = i % 5 == 0;
    return e;
}

// Mode alternates with parity and flags are i % 7, e.g. i = 9 gives exclude, "org.app009|", flags
// 2.
AppProxyEntry originalAppProxy(int i)
{
    return {i % 2 == 0 ? AppProxyMode::include : AppProxyMode::exclude, pkgName(i), i % 7};
}

// A healthy file at version 7, written through the database layer.
void writeHealthyFile(const QString &path)
{
    // All rows go in one batch, and the file is closed before returning so that readFile sees the
    // complete file on disk.
    Db db(path);
    Batch batch;
    for (int i = 0; i < kProfiles; ++i)
        batch.insert(originalProfile(i).toCompanion());
    for (int i = 0; i < kAppProxies; ++i)
        batch.insert(originalAppProxy(i).toCompanion());
    ok(db.batch(std::move(batch)));
    ok(db.close());
}

// The fixed seed 7 makes every call of the same size return the same bytes, so runs repeat exactly
// and both victim pages get identical noise.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// SQLite's header keeps the page size big-endian at offsets 16–17, and the value 1 stands for
// 65536, which does not fit in 16 bits; e.g. bytes 0x10 0x00 give 4096.
int pageSizeOf(const QByteArray &file)
{
    const int size = (quint8(file.at(16)) << 8) | quint8(file.at(17));
    return size == 1 ? 65536 : size;
}

// Whether a row survived a damage, judged from the raw bytes alone: it did when its text lies on a
// page that is wholly there and untouched.
bool survives(const QByteArray &healthy, const QByteArray &marker, int pageSize, qsizetype keptBytes,
              const std::set<qsizetype> &damagedPages)
{
    // If the marker were missing, at would be -1 and page 0; the expectation reports that instead
    // of silently judging page 0.
    const qsizetype at = healthy.indexOf(marker);
    EXPECT_GE(at, 0) << marker.toStdString();
    // Page index by integer division, e.g. offset 9000 with 4096-byte pages is page 2. That page
    // survives only if it is not in damagedPages and all its bytes, up to 3 * 4096 = 12288, lie
    // within keptBytes.
    const qsizetype page = at / pageSize;
    return !damagedPages.contains(page) && (page + 1) * pageSize <= keptBytes;
}

// Finishes immediately, so every ask callback in these tests confirms the wipe with no wait.
QCoro::Task<void> confirmAtOnce()
{
    co_return;
}

// Ordered by id; callers still index by id through a map, so the order only affects what the
// random-bytes case compares position by position.
std::vector<ProfileEntry> profilesOf(Db &db)
{
    return ok(db.run<std::vector<ProfileEntry>>(
        [](SqliteConnection &c) { return ProfileEntriesTable{}.select(c, QStringLiteral("ORDER BY id")); }));
}
std::vector<AppProxyEntry> appProxiesOf(Db &db)
{
    return ok(db.run<std::vector<AppProxyEntry>>(
        [](SqliteConnection &c) { return AppProxyEntriesTable{}.select(c, QStringLiteral("ORDER BY pkg_name")); }));
}

// The new file takes writes and, once closed, is at the current version.
void expectANewFileThatTakesWrites(Db &fresh, const QString &path)
{
    auto added = run(fresh.run<std::int64_t>([](SqliteConnection &c) {
        return ProfileEntriesTable{}.insert(c, ProfileEntriesCompanion::insert(QStringLiteral("new"), ProfileType::local,
                                                                               false, QStringLiteral("New"),
                                                                               utcAt(2025, 1, 1)));
    }));
    EXPECT_TRUE(added);
    ok(fresh.close());
    EXPECT_EQ(userVersionOf(path), 7);
}

// Each test gets its own QTemporaryDir. The backup is expected as db.broken.sqlite beside
// db.sqlite, and configuration files go in a configs subdirectory.
class RecoveryTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("db.sqlite")); }
    QString backup() const { return dir.filePath(QStringLiteral("db.broken.sqlite")); }
    QDir configs() const { return QDir(dir.filePath(QStringLiteral("configs"))); }
    void writeConfig(const QString &name) const { writeFile(configs().filePath(name), "{}"); }

    std::vector<Override> overrides() const
    {
        // The path is captured by value. Each Db the container builds opens the same file, so the
        // tests tell old and new apart by pointer with ASSERT_NE.
        return {dbProvider.overrideWith([path = path()](Ref &) { return std::make_shared<Db>(path); })};
    }

    QTemporaryDir dir;
};

} // namespace

// A damaged, foreign or newer file, recovered as the start-up step does: the prompt's kind, the
// backup, every row that is still on an intact page, lost rows back through their configuration
// files, and a new file that works.
TEST_F(RecoveryTest, RecoversEveryIntactRowFromADamagedFile)
{
    struct Case {
        const char *name;
        DbFailureKind kind;
    };
    // The three damaged files must be reported as broken, while a file with a higher user version
    // must be reported as newerThanApp.
    const Case cases[] = {
        {"truncated", DbFailureKind::broken},
        {"random bytes", DbFailureKind::broken},
        {"damaged pages", DbFailureKind::broken},
        {"newer version", DbFailureKind::newerThanApp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Cases share one directory, so the previous case's database, backup, companions and
        // configuration files are cleared first; otherwise a stale backup could pass the byte
        // comparison.
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(f));
        configs().removeRecursively();
        QDir().mkpath(configs().path());

        writeHealthyFile(path());
        const QByteArray healthy = readFile(path());
        const int pageSize = pageSizeOf(healthy);
        QByteArray damaged = healthy;
        std::set<qsizetype> damagedPages;
        bool randomFile = false;
        if (name == u"truncated") {
            // Cut inside a page well into the profile rows.
            damaged.truncate(healthy.indexOf(profileMarker(90)) + 40);
        } else if (name == u"random bytes") {
            // A 64 KiB file of noise with noise companions, so nothing in it can be read as rows.
            damaged = randomBytes(64 * 1024);
            randomFile = true;
            writeFile(path() + QStringLiteral("-wal"), randomBytes(1000));
            writeFile(path() + QStringLiteral("-shm"), randomBytes(500));
        } else if (name == u"damaged pages") {
            // Two leaf pages of profile rows overwritten; the header and the tree above them stay.
            for (int victim : {40, 110}) {
                // ASSERT_GT keeps page 0, which holds the header and the page size, out of the
                // damage.
                const qsizetype page = healthy.indexOf(profileMarker(victim)) / pageSize;
                ASSERT_GT(page, 0);
                damagedPages.insert(page);
                damaged.replace(page * pageSize, pageSize, randomBytes(pageSize));
            }
        }
        writeFile(path(), damaged);
        // No bytes are damaged here. A new column and user version 8, above the 7 a healthy file
        // has, make the file newer than the application, so every row should survive.
        if (name == u"newer version")
            writeSqlite(path(), {QStringLiteral("ALTER TABLE profile_entries ADD COLUMN \"colour\" TEXT")}, 8);
        // Re-read because writeSqlite changed the file; the backup must match these exact bytes.
        damaged = readFile(path());

        if (randomFile) {
            // Only a and b come back as profiles below, so the test expects a.tmp.json not to be
            // taken as a profile.
            for (const char *f : {"a.json", "a.tmp.json", "b.json"})
                writeConfig(QString::fromLatin1(f));
        } else {
            // One configuration file per profile, so every row lost with its page has a file to be
            // rebuilt from.
            for (int i = 0; i < kProfiles; ++i)
                writeConfig(profileId(i) + QStringLiteral(".json"));
        }

        ProviderContainer container(overrides());
        // Taken before recovery so the test can check afterwards that this instance was closed.
        std::shared_ptr<Db> old = container.read(dbProvider);
        std::vector<DbFailureKind> asked;
        AskWipeDb ask = [&asked](const DbError &error) {
            asked.push_back(dbFailureKind(error));
            return confirmAtOnce();
        };
        // The comma expression runs logStart once per process, even though this loop and the
        // slow-close test both reach it.
        static const bool logging = (logStart(), true);
        ASSERT_TRUE(logging);
        // Clears earlier records so only this case's log lines are compared.
        logRing().clear();
        auto done = run(openDatabase(container, DbRecoverySettings{configs()}, ask));
        ASSERT_TRUE(done) << done.error().toString().toStdString();
        EXPECT_EQ(asked, std::vector<DbFailureKind>{c.kind});
        if (randomFile) {
            QStringList said;
            for (const LogRecord &r : logRing().records())
                if (r.loggerName == u"boot.bootstrap")
                    said << r.message;
            // The bootstrap logger is expected to say exactly these three lines in this order,
            // with the salvage counts matching the two configuration files and the empty app-proxy
            // table.
            EXPECT_EQ(said, (QStringList{QStringLiteral("database can not be opened"),
                                         QStringLiteral("wiping the database, as the user chose"),
                                         QStringLiteral("salvaged 2 profiles and 0 app proxy entries")}));
        }
        EXPECT_TRUE(old->isClosed());
        // The backup must hold the damaged file byte for byte, including the version-8 change in
        // the newer-version case.
        EXPECT_EQ(readFile(backup()), damaged);
        if (randomFile) {
            // SQLite's own opening may already have dropped companions that do not fit the file.
            EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
            EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-shm")));
        }

        std::shared_ptr<Db> fresh = container.read(dbProvider);
        ASSERT_NE(fresh, old);
        const std::vector<ProfileEntry> profiles = profilesOf(*fresh);
        std::map<QString, ProfileEntry> byId;
        for (const ProfileEntry &p : profiles)
            byId.emplace(p.id, p);

        // With no readable rows, both profiles come from configuration files: named "Recovered 1"
        // and "Recovered 2" in file order, local and inactive.
        if (randomFile) {
            ASSERT_EQ(profiles.size(), 2u);
            EXPECT_EQ(profiles[0].id, QStringLiteral("a"));
            EXPECT_EQ(profiles[0].name, QStringLiteral("Recovered 1"));
            EXPECT_EQ(profiles[1].id, QStringLiteral("b"));
            EXPECT_EQ(profiles[1].name, QStringLiteral("Recovered 2"));
            for (const ProfileEntry &p : profiles) {
                EXPECT_EQ(p.type, ProfileType::local);
                EXPECT_FALSE(p.active);
            }
            EXPECT_TRUE(appProxiesOf(*fresh).empty());
        } else {
            // Rows lost with their page come back through their configuration files, in id order.
            ASSERT_EQ(profiles.size(), std::size_t(kProfiles));
            // Each row must equal its original when its page survived, and otherwise look rebuilt
            // (name prefix, local, inactive, no URL); the counters feed the checks below.
            int intactRows = 0;
            int recovered = 0;
            for (int i = 0; i < kProfiles; ++i) {
                SCOPED_TRACE(profileId(i).toStdString());
                ASSERT_TRUE(byId.contains(profileId(i)));
                const ProfileEntry &got = byId.at(profileId(i));
                const bool intact = survives(healthy, profileMarker(i), pageSize, damaged.size(), damagedPages);
                const bool asOriginal = got == originalProfile(i);
                const bool asRecovered = got.name.startsWith(QStringLiteral("Recovered ")) &&
                                         got.type == ProfileType::local && !got.active && !got.url;
                EXPECT_TRUE(intact ? asOriginal : asRecovered) << got.toString().toStdString();
                intactRows += intact;
                recovered += asRecovered;
            }
            // Every damage left rows on both sides of it.
            EXPECT_GT(intactRows, 40);
            if (name == u"newer version") {
                // With no damage every marker's page is intact, so all 150 rows count.
                EXPECT_EQ(intactRows, kProfiles);
            } else {
                // The truncation and page damage must lose some rows, and every lost one must come
                // back through its configuration file.
                EXPECT_GT(recovered, 0);
                // The rows behind the first damage were read too.
                EXPECT_EQ(byId.at(profileId(kProfiles - 1)) == originalProfile(kProfiles - 1),
                          survives(healthy, profileMarker(kProfiles - 1), pageSize, damaged.size(), damagedPages));
            }
            // An app-proxy row must be present exactly when its page survived, since app proxies
            // have no configuration files to come from.
            const std::vector<AppProxyEntry> entries = appProxiesOf(*fresh);
            std::set<QString> pkgs;
            for (const AppProxyEntry &e : entries)
                pkgs.insert(e.pkgName);
            for (int i = 0; i < kAppProxies; ++i) {
                EXPECT_EQ(pkgs.contains(pkgName(i)),
                          survives(healthy, pkgName(i).toUtf8(), pageSize, damaged.size(), damagedPages))
                    << pkgName(i).toStdString();
            }
            for (const AppProxyEntry &e : entries)
                EXPECT_EQ(e, originalAppProxy(e.pkgName.mid(7, 3).toInt()));
        }

        // The new file is at the current version and takes writes.
        expectANewFileThatTakesWrites(*fresh, path());
    }
}

// The old database may take long to close (here a job still running on its worker): the recovery
// waits the close limit, logs it and goes on, so that the start goes ahead right after the user
// agreed; the late close harms neither the backup nor the new file.
TEST_F(RecoveryTest, ASlowCloseIsLoggedAndTheRecoveryGoesOn)
{
    // In the slow case, the 1500 ms job outlasts the 200 ms limit, so recovery must return after
    // at least 200 ms but before the job ends.
    struct Case {
        const char *name;
        milliseconds busyFor; // the old worker's job that the close has to wait for
        milliseconds closeLimit;
        bool slow;
    };
    const Case cases[] = {
        {"closes at once", 0ms, 3000ms, false},
        {"closes within the limit", 100ms, 3000ms, false},
        {"closes after the limit", 1500ms, 200ms, true},
    };
    static const bool logging = (logStart(), true);
    ASSERT_TRUE(logging);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(f));
        configs().removeRecursively();
        QDir().mkpath(configs().path());
        // A file that opens but whose pages are damaged: the old connection stays open until closed.
        writeHealthyFile(path());
        QByteArray damaged = readFile(path());
        const int pageSize = pageSizeOf(damaged);
        // Only row 40's page is overwritten, so the file still opens and the old connection stays
        // live until recovery closes it.
        const qsizetype page = damaged.indexOf(profileMarker(40)) / pageSize;
        ASSERT_GT(page, 0);
        damaged.replace(page * pageSize, pageSize, randomBytes(pageSize));
        writeFile(path(), damaged);
        // The rows of the damaged page come back through their configuration files.
        for (int i = 0; i < kProfiles; ++i)
            writeConfig(profileId(i) + QStringLiteral(".json"));

        ProviderContainer container(overrides());
        std::shared_ptr<Db> old = container.read(dbProvider);
        // Kept outside the callback so the job's result can be awaited after recovery, once the
        // old worker is free.
        std::optional<QCoro::Task<DbResult<int>>> busy;
        // Queues a sleeping job on the old database's worker before confirming, so the close that
        // recovery runs next has to wait for it.
        AskWipeDb ask = [&](const DbError &) {
            if (c.busyFor > 0ms)
                busy.emplace(old->run<int>([wait = c.busyFor](SqliteConnection &) -> DbResult<int> {
                    std::this_thread::sleep_for(wait);
                    return 1;
                }));
            return confirmAtOnce();
        };
        logRing().clear();
        QElapsedTimer clock;
        clock.start();
        DbRecoverySettings settings{configs()};
        settings.closeLimit = c.closeLimit;
        auto done = run(openDatabase(container, settings, ask));
        ASSERT_TRUE(done) << done.error().toString().toStdString();
        const qint64 took = clock.elapsed();

        bool warned = false;
        for (const LogRecord &r : logRing().records())
            warned |= r.loggerName == u"boot.bootstrap" && r.message == u"closing the database failed" &&
                      r.level == Level::WARNING;
        EXPECT_EQ(warned, c.slow);
        if (c.slow) {
            // Recovery waited at least the close limit but did not wait for the job; both bounds
            // are in milliseconds.
            EXPECT_GE(took, c.closeLimit.count());
            EXPECT_LT(took, c.busyFor.count());
        }
        // The backup is taken even while the old connection is still busy.
        EXPECT_EQ(readFile(backup()), damaged);
        std::shared_ptr<Db> fresh = container.read(dbProvider);
        ASSERT_NE(fresh, old);
        EXPECT_EQ(profilesOf(*fresh).size(), std::size_t(kProfiles));

        // Once the old job and close are over, the new file is unharmed and takes writes.
        if (busy) {
            // The late job still finishes with its own result, showing the old worker was not cut
            // off.
            EXPECT_EQ(ok(std::move(*busy)), 1);
        }
        // Drops the last reference to the old Db and lets queued events run for up to 50 ms, so a
        // late close happens before the new file is checked again.
        old.reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(profilesOf(*fresh).size(), std::size_t(kProfiles));
        expectANewFileThatTakesWrites(*fresh, path());
    }
}

// A readable file at the current version must open without calling ask and without leaving a
// backup.
TEST_F(RecoveryTest, AHealthyFileIsOpenedWithoutAsking)
{
    writeHealthyFile(path());
    ProviderContainer container(overrides());
    int asked = 0;
    AskWipeDb ask = [&asked](const DbError &) {
        ++asked;
        return confirmAtOnce();
    };
    auto done = run(openDatabase(container, DbRecoverySettings{configs()}, ask));
    ASSERT_TRUE(done);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(backup()));
    EXPECT_EQ(profilesOf(*container.read(dbProvider)).size(), std::size_t(kProfiles));
}

// The readers take each value as leniently as they can and skip, with a reason, a row they cannot
// take; the layout may be any older or newer one.
TEST_F(RecoveryTest, SalvageReadsEveryRowColumnByColumn)
{
    // Builds a version-12 layout by hand: columns without types, some missing (such as
    // user_override) and an extra colour column, with values of mixed storage classes. Of the
    // eight profile rows, six are kept (a, b, c, d, g, 5), and two of the four app-proxy rows are
    // kept.
    writeSqlite(path(),
                {QStringLiteral("CREATE TABLE profile_entries (id, type, active, name, url, last_update, "
                                "update_interval, expire, pinned, colour)"),
                 QStringLiteral("CREATE TABLE app_proxy_entries (mode, pkg_name)"),
                 QStringLiteral("INSERT INTO profile_entries VALUES "
                                "('a', 'weird', 1, '', 'https://x', '2024-03-05T10:37:09.120Z', 5400, "
                                "'2030-01-02T00:00:00Z', 1, 'red'),"
                                "('b', 'local', 1, 'B', NULL, 1700000000, 59.9, NULL, NULL, NULL),"
                                "('c', NULL, '1', 'C', '', '2024-03-05 14:07:09.120 +03:30', NULL, NULL, 0, NULL),"
                                "('d', 'remote', 0, 'D', NULL, 'no date at all', NULL, NULL, 0, NULL),"
                                "('', 'local', 0, 'no id', NULL, NULL, NULL, NULL, 0, NULL),"
                                "('f', 'local', 0, 'F', NULL, 9000000000000000, NULL, NULL, 0, NULL),"
                                "('g', 'local', 0, 'G', NULL, '1700000000', NULL, NULL, 0, NULL),"
                                "(5, 'local', 0, 'five', NULL, NULL, NULL, NULL, 0, NULL)"),
                 QStringLiteral("INSERT INTO app_proxy_entries VALUES ('include', 'org.a'), ('both', 'org.b'), "
                                "('exclude', ''), ('exclude', 'org.c')")},
                12);
    // Taken before salvage so row d's unreadable date can be bounded: it is replaced by a local
    // time no earlier than this.
    const auto before = system_clock::now();
    const DbSalvage salvage = salvageDb(path(), configs());

    std::map<QString, ProfileEntriesCompanion> byId;
    for (const ProfileEntriesCompanion &p : salvage.profiles)
        byId.emplace(p.id.value(), p);
    ASSERT_EQ(byId.size(), 6u);
    // An integer or integer text is read as seconds since the epoch and held as non-UTC.
    const IsoDateTime seconds1700 = {sys_time<microseconds>(seconds(1700000000)), false};

    const ProfileEntriesCompanion &a = byId.at(QStringLiteral("a"));
    EXPECT_EQ(a.type.value(), ProfileType::remote);
    // An empty name is replaced by the row's id.
    EXPECT_EQ(a.name.value(), QStringLiteral("a"));
    EXPECT_TRUE(a.active.value());
    EXPECT_EQ(a.lastUpdate.value(), utcAt(2024, 3, 5, 10, 37, 9, 120000));
    EXPECT_EQ(a.updateInterval.value(), std::optional<microseconds>(seconds(5400)));
    EXPECT_EQ(a.expire.value(), std::optional<IsoDateTime>(utcAt(2030, 1, 2)));
    EXPECT_TRUE(a.pinned.value());
    // Columns the layout lacks are present with none.
    EXPECT_TRUE(a.userOverride.present());
    EXPECT_EQ(a.userOverride.value(), std::nullopt);

    const ProfileEntriesCompanion &b = byId.at(QStringLiteral("b"));
    // Row a already claimed active, so b's 1 is dropped.
    EXPECT_FALSE(b.active.value()); // only the first active one stays active
    EXPECT_EQ(b.lastUpdate.value(), seconds1700);
    // 59.9 seconds are truncated to 59.
    EXPECT_EQ(b.updateInterval.value(), std::optional<microseconds>(seconds(59)));
    EXPECT_FALSE(b.pinned.value());

    const ProfileEntriesCompanion &c = byId.at(QStringLiteral("c"));
    EXPECT_EQ(c.type.value(), ProfileType::local);
    EXPECT_FALSE(c.active.value());
    // Text with an offset is read as local time at the same instant, so 14:07:09.120 +03:30 equals
    // 10:37:09.120 UTC.
    EXPECT_EQ(c.lastUpdate.value(), localOf(utcAt(2024, 3, 5, 10, 37, 9, 120000)));

    const IsoDateTime d = byId.at(QStringLiteral("d")).lastUpdate.value();
    EXPECT_FALSE(d.isUtc);
    EXPECT_GE(d.instant, time_point_cast<microseconds>(before));
    EXPECT_EQ(byId.at(QStringLiteral("g")).lastUpdate.value(), seconds1700);
    // An integer id is taken as its text, 5 becoming "5".
    EXPECT_EQ(byId.at(QStringLiteral("5")).name.value(), QStringLiteral("five"));

    ASSERT_EQ(salvage.appProxy.size(), 2u);
    // Mode 'both' and the empty package are skipped; flags the layout lacks come back as 0.
    EXPECT_EQ(salvage.appProxy[0], AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("org.a"), 0));
    EXPECT_EQ(salvage.appProxy[1], AppProxyEntriesCompanion::insert(AppProxyMode::exclude, QStringLiteral("org.c"), 0));

    // Two profile rows and two app-proxy rows skipped, each with its reason and without its values.
    ASSERT_EQ(salvage.skipped.size(), 4u);
    EXPECT_EQ(salvage.skipped[0].reason, QStringLiteral("no id"));
    // Row f's 9000000000000000 seconds lies beyond the range of dates, so the row is skipped
    // rather than clamped.
    EXPECT_EQ(salvage.skipped[1].reason, QStringLiteral("unreadable last_update: a time beyond the range of dates"));
    // Profile skips come first, then app-proxy skips, in table order.
    EXPECT_EQ(salvage.skipped[2].table, QStringLiteral("app_proxy_entries"));
    for (const SkippedRow &row : salvage.skipped)
        EXPECT_TRUE(row.rowid.has_value());
}

TEST_F(RecoveryTest, ARefusedRowIsLeftOutOfTheRestoreAndTheOthersWritten)
{
    // Rows are written one at a time: an empty name is refused for y alone, and the two x rows
    // both count as written, though the second replaces the first.
    Db db(path());
    DbSalvage salvage;
    salvage.profiles = {
        ProfileEntriesCompanion::insert(QStringLiteral("x"), ProfileType::local, true, QStringLiteral("X"),
                                        utcAt(2024, 1, 1)),
        // A name must have at least one character.
        ProfileEntriesCompanion::insert(QStringLiteral("y"), ProfileType::local, false, QString(), utcAt(2024, 1, 1)),
        ProfileEntriesCompanion::insert(QStringLiteral("x"), ProfileType::local, true, QStringLiteral("X again"),
                                        utcAt(2024, 1, 1)),
    };
    salvage.appProxy = {AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("org.a"))};
    const RestoreReport report = ok(restoreSalvage(db, salvage));
    // Two writes succeed (x twice) although the table ends with one row.
    EXPECT_EQ(report.profiles, 2);
    EXPECT_EQ(report.appProxy, 1);
    ASSERT_EQ(report.skipped.size(), 1u);
    // The reason starts with the row's id in brackets, followed by the exception's name.
    EXPECT_TRUE(report.skipped[0].reason.startsWith(QStringLiteral("id [y]: InvalidDataException")))
        << report.skipped[0].reason.toStdString();
    const std::vector<ProfileEntry> profiles = profilesOf(db);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, QStringLiteral("X again")); // a later row with the same key replaces
    EXPECT_EQ(appProxiesOf(db).size(), 1u);
}

TEST_F(RecoveryTest, FilesAreRemovedOnlyAfterTheirBackup)
{
    // A current file with wal and journal companions, plus an earlier backup that has its own -shm
    // companion.
    writeFile(path(), "main");
    writeFile(path() + QStringLiteral("-wal"), "wal");
    writeFile(path() + QStringLiteral("-journal"), "journal");
    writeFile(backup(), "earlier");
    writeFile(backup() + QStringLiteral("-shm"), "earlier shm");

    // A backup that cannot be written keeps everything as it was.
    QDir().mkpath(backup() + QStringLiteral("-journal.part"));
    auto refused = Db::deleteFiles(path());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().as<DbFileFailure>());
    EXPECT_EQ(readFile(path()), "main");
    EXPECT_EQ(readFile(path() + QStringLiteral("-journal")), "journal");
    EXPECT_EQ(readFile(backup()), "earlier");
    EXPECT_FALSE(QFile::exists(backup() + QStringLiteral(".part")));
    QDir(backup() + QStringLiteral("-journal.part")).removeRecursively();

    // Once unblocked, each existing file moves to the backup name with the same suffix and every
    // original is gone; suffixes with no file, like -shm here, leave no backup.
    ASSERT_TRUE(Db::deleteFiles(path()));
    EXPECT_EQ(readFile(backup()), "main");
    EXPECT_EQ(readFile(backup() + QStringLiteral("-wal")), "wal");
    EXPECT_EQ(readFile(backup() + QStringLiteral("-journal")), "journal");
    // The earlier backup's companion does not belong to this one.
    EXPECT_FALSE(QFile::exists(backup() + QStringLiteral("-shm")));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFile::exists(path() + QLatin1String(suffix))) << suffix;
}

TEST_F(RecoveryTest, TheFileLiesInTheApplicationSupportDirectory)
{
    // The path is compared after converting native separators, while the suffix check uses the
    // native separator as returned.
    EXPECT_EQ(QDir::fromNativeSeparators(Db::file()),
              QDir(AppDirectories::getDatabaseDirectory()).filePath(QStringLiteral("db.sqlite")));
    EXPECT_TRUE(Db::file().endsWith(QDir::separator() + QStringLiteral("db.sqlite")));
}
