/*
 * Rescues profile and app proxy rows from a damaged database, writes them into a fresh one, and
 * backs up and removes the old files. salvageDb reads through a read-only connection, over a copy
 * of whole pages when the file ends inside a page. It scans each table and, after a read error,
 * probes row numbers past the damage. Each row passes through a dbsalvage reader that accepts
 * loosely typed values. salvageDb then keeps one active profile and adds configuration files no
 * row names. restoreSalvage inserts each row in its own savepoint; Db::deleteFiles copies the
 * files to a backup before removing them.
 */
#include "core/db/db_salvage.h"

#include "core/db/schema.h"
#include "core/db/sqlite_connection.h"
#include "core/directories/app_directories.h"
#include "core/logger/logger.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace wendrake {

namespace {

using namespace std::chrono;

Logger &logger()
{
    return infraLogger(QStringLiteral("DbSalvage"));
}

// 100,000,000 days either side of 1970, the range of dates.
constexpr std::int64_t kMaxSeconds = 100'000'000LL * 86'400;
// Probes by row number that may fail in a row before the reading of a table gives up.
constexpr int kMaxFailedProbes = 20'000;
// The alias under which readTable selects rowid next to "*", so take() can read the row number
// back by name.
const QString kRowidColumn = QStringLiteral("wendrake_salvage_rowid");

IsoDateTime localNow()
{
    // Marked local rather than UTC; it is the fallback last update and the last update of
    // recovered profiles.
    return {time_point_cast<microseconds>(system_clock::now()), false};
}

template <typename T> std::expected<T, QString> fail(QString reason)
{
    return std::unexpected(std::move(reason));
}

} // namespace

QString SkippedRow::toString() const
{
    // With table T and rowid 7 this gives "T row 7: reason"; without a rowid, "T: reason".
    QString where = table;
    if (rowid)
        where += QStringLiteral(" row ") + QString::number(*rowid);
    return where + QStringLiteral(": ") + reason;
}

namespace dbsalvage {

// Any stored type becomes text, so a number stored where text is expected is still kept; doubles
// use the shortest form that reads back the same, e.g. 0.1 gives "0.1". Any other alternative of
// SqlValue gives nullopt.
std::optional<QString> readText(const SqlValue &value)
{
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&value))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    // Text that SQLite was handed as a blob.
    if (const auto *b = std::get_if<QByteArray>(&value))
        return QString::fromUtf8(*b);
    return std::nullopt;
}

// Three outcomes: a value, an empty optional for absent or unparsable input, and an error only for
// a double outside the int64 range.
std::expected<std::optional<std::int64_t>, QString> readInt(const SqlValue &value)
{
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return *i;
    if (const auto *d = std::get_if<double>(&value)) {
        // Fractions are dropped toward zero, so 2.9 gives 2 and -2.9 gives -2.
        const double whole = std::trunc(*d);
        // 2^63 is the first double beyond the range.
        if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
            return fail<std::optional<std::int64_t>>(QStringLiteral("a number beyond the integers"));
        return std::int64_t(whole);
    }
    if (const auto *s = std::get_if<QString>(&value)) {
        bool ok = false;
        // Text is trimmed first, so " 42 " gives 42, while "abc" gives an empty optional rather
        // than an error.
        const qlonglong n = s->trimmed().toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(n) : std::nullopt;
    }
    // Other alternatives, such as a blob, read as absent.
    return std::optional<std::int64_t>{};
}

std::expected<std::optional<bool>, QString> readBool(const SqlValue &value)
{
    auto n = readInt(value);
    if (!n)
        return std::unexpected(n.error());
    // An absent integer stays absent; any nonzero value, e.g. 2, counts as true.
    if (!*n)
        return std::optional<bool>{};
    return **n != 0;
}

namespace {

std::expected<std::optional<IsoDateTime>, QString> fromSeconds(std::optional<std::int64_t> seconds)
{
    if (!seconds)
        return std::optional<IsoDateTime>{};
    // kMaxSeconds (8.64e12) stays below the roughly 9.22e12 seconds that int64 microseconds can
    // hold, so the conversion below cannot overflow.
    if (*seconds > kMaxSeconds || *seconds < -kMaxSeconds)
        return fail<std::optional<IsoDateTime>>(QStringLiteral("a time beyond the range of dates"));
    return IsoDateTime{sys_time<microseconds>(std::chrono::seconds(*seconds)), false};
}

} // namespace

std::expected<std::optional<IsoDateTime>, QString> readDate(const SqlValue &value)
{
    if (const auto *s = std::get_if<QString>(&value)) {
        // Text that IsoDateTime::parse refuses is tried as whole seconds, e.g. "86400" gives one
        // day after 1970.
        if (auto parsed = IsoDateTime::parse(*s)) {
            // An offset names the instant; like the table's own reading it comes back as local time.
            if (parsed->isUtc && !s->endsWith(u'Z') && !s->endsWith(u'z'))
                parsed->isUtc = false;
            return std::optional<IsoDateTime>(*parsed);
        }
        bool ok = false;
        const qlonglong n = s->trimmed().toLongLong(&ok);
        return fromSeconds(ok ? std::optional<std::int64_t>(n) : std::nullopt);
    }
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return fromSeconds(*i);
    // Doubles, blobs and anything else give no date rather than an error.
    return std::optional<IsoDateTime>{};
}

std::expected<ProfileEntriesCompanion, QString> readProfile(const SqlRow &row)
{
    // Values are looked up by column name, so the order of the damaged table's columns does not
    // matter.
    const auto column = [&row](const char *name) -> const SqlValue & { return row.value(QString::fromLatin1(name)); };
    const auto failed = [](const char *name, const QString &why) {
        return fail<ProfileEntriesCompanion>(QStringLiteral("unreadable %1: %2").arg(QLatin1String(name), why));
    };

    const std::optional<QString> id = readText(column("id"));
    // The id is the only text the row cannot do without; missing type and name get defaults below.
    if (!id || id->isEmpty())
        return fail<ProfileEntriesCompanion>(QStringLiteral("no id"));
    const std::optional<QString> url = readText(column("url"));
    const std::optional<QString> typeName = readText(column("type"));
    std::optional<ProfileType> type = typeName ? profileTypeFromName(*typeName) : std::nullopt;
    // A missing or unknown type is inferred: a non-empty url makes the profile remote, otherwise
    // local.
    if (!type)
        type = url && !url->isEmpty() ? ProfileType::remote : ProfileType::local;
    std::optional<QString> name = readText(column("name"));
    // An empty or missing name falls back to the id.
    if (!name || name->isEmpty())
        name = id;

    const auto active = readBool(column("active"));
    if (!active)
        return failed("active", active.error());
    const auto lastUpdate = readDate(column("last_update"));
    if (!lastUpdate)
        return failed("last_update", lastUpdate.error());
    const auto interval = readInt(column("update_interval"));
    if (!interval)
        return failed("update_interval", interval.error());
    std::optional<microseconds> updateInterval;
    if (*interval) {
        // Stored in seconds, held in microseconds.
        constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000;
        // limit is about 9.22e12 seconds; checking against it first keeps the conversion to
        // microseconds from overflowing int64.
        if (**interval > limit || **interval < -limit)
            return failed("update_interval", QStringLiteral("a duration beyond the range"));
        updateInterval = DurationTypeConverter::fromSql(**interval);
    }
    // The three counters share one reading loop; index 0, 1 and 2 stand for upload, download and
    // total in both arrays.
    std::optional<std::int64_t> traffic[3];
    const char *trafficColumns[3] = {"upload", "download", "total"};
    for (int i = 0; i < 3; ++i) {
        const auto n = readInt(column(trafficColumns[i]));
        if (!n)
            return failed(trafficColumns[i], n.error());
        traffic[i] = *n;
    }
    const auto expire = readDate(column("expire"));
    if (!expire)
        return failed("expire", expire.error());
    const auto pinned = readBool(column("pinned"));
    if (!pinned)
        return failed("pinned", pinned.error());

    ProfileEntriesCompanion::Optional rest;
    rest.url = url;
    rest.updateInterval = updateInterval;
    rest.upload = traffic[0];
    rest.download = traffic[1];
    rest.total = traffic[2];
    rest.expire = *expire;
    rest.webPageUrl = readText(column("web_page_url"));
    rest.supportUrl = readText(column("support_url"));
    rest.populatedHeaders = readText(column("populated_headers"));
    rest.userOverride = readText(column("user_override"));
    // Missing booleans become false and a missing last update becomes the current local time, so
    // each required field passed to insert has a value.
    rest.pinned = pinned->value_or(false);
    return ProfileEntriesCompanion::insert(*id, *type, active->value_or(false), *name, lastUpdate->value_or(localNow()),
                                           std::move(rest));
}

std::expected<AppProxyEntriesCompanion, QString> readAppProxy(const SqlRow &row)
{
    const std::optional<QString> modeName = readText(row.value(u"mode"));
    const std::optional<AppProxyMode> mode = modeName ? appProxyModeFromName(*modeName) : std::nullopt;
    // Unlike profiles, an app proxy row has no fallback mode: a missing or unknown mode name drops
    // the row.
    if (!mode)
        return fail<AppProxyEntriesCompanion>(QStringLiteral("no mode of include or exclude"));
    const std::optional<QString> pkgName = readText(row.value(u"pkg_name"));
    if (!pkgName || pkgName->isEmpty())
        return fail<AppProxyEntriesCompanion>(QStringLiteral("no pkg_name"));
    const auto flags = readInt(row.value(u"flags"));
    if (!flags)
        return fail<AppProxyEntriesCompanion>(QStringLiteral("unreadable flags: ") + flags.error());
    // Missing flags default to 0.
    return AppProxyEntriesCompanion::insert(*mode, *pkgName, flags->value_or(0));
}

} // namespace dbsalvage

namespace {

// A reader turns one row into a companion, or into the reason the row is skipped.
template <typename Row> using Reader = std::function<std::expected<Row, QString>(const SqlRow &)>;

// Reads every row of `table` that SQLite can still reach. A plain scan stops at the first damaged
// page; from there the rows are sought one row number after the other, so that the rows behind
// the damage are found too.
template <typename Row>
void readTable(SqliteConnection &db, const QString &table, const Reader<Row> &reader, std::vector<Row> &rows,
               std::vector<SkippedRow> &skipped)
{
    // The table name is quoted, so it reaches the SQL only as an identifier.
    const QString from = QStringLiteral(" FROM ") + quoteIdentifier(table);
    const QString withRowid =
        QStringLiteral("SELECT rowid AS ") + quoteIdentifier(kRowidColumn) + QStringLiteral(", *");
    bool rowids = true;
    auto scan = db.prepare(withRowid + from);
    if (!scan) {
        // A table without row numbers can only be scanned.
        rowids = false;
        scan = db.prepare(QStringLiteral("SELECT *") + from);
    }
    // If the plain SELECT * cannot be prepared either, for example when the table is missing,
    // nothing is salvaged from it.
    if (!scan) {
        logger().info(QStringLiteral("no rows to salvage from [%1]").arg(table), scan.error().toString());
        return;
    }

    std::optional<std::int64_t> last;
    // Every row that has a row number moves `last` forward, even when the reader skips the row, so
    // probing resumes after it.
    const auto take = [&](const SqlRow &row) {
        std::optional<std::int64_t> rowid;
        if (const auto *n = std::get_if<std::int64_t>(&row.value(kRowidColumn)))
            rowid = *n;
        if (rowid)
            last = rowid;
        auto read = reader(row);
        if (read)
            rows.push_back(std::move(*read));
        else
            skipped.push_back(SkippedRow{table, rowid, read.error()});
    };

    // An error from step() ends the scan; running to the end of the rows returns right after the
    // loop without probing.
    std::optional<DbError> broke;
    for (;;) {
        auto more = scan->step();
        if (!more) {
            broke = more.error();
            break;
        }
        // step() gives false once there are no more rows.
        if (!*more)
            break;
        take(scan->row());
    }
    if (!broke)
        return;
    logger().warning(QStringLiteral("reading [%1] broke off after [%2] rows").arg(table).arg(rows.size()),
                     broke->toString());
    if (!rowids)
        return;

    // Each probe asks for the first row at or above `next`, so a gap between row numbers costs one
    // step, not one per missing number.
    auto probe = db.prepare(withRowid + from + QStringLiteral(" WHERE rowid >= ? ORDER BY rowid LIMIT 1"));
    if (!probe)
        return;
    // Without any row read before the break, probing starts at the smallest int64; otherwise right
    // after the last row seen, e.g. last 41 gives next 42.
    std::int64_t next = last ? *last + 1 : std::numeric_limits<std::int64_t>::min();
    // No row can follow the largest row number, and last + 1 would overflow.
    if (last && *last == std::numeric_limits<std::int64_t>::max())
        return;
    int failures = 0;
    int unreachable = 0;
    // The counter is reset on each success, so probing stops after 20,000 failures in a row, not
    // 20,000 in total.
    while (failures < kMaxFailedProbes) {
        SqlParams params{next};
        if (!probe->bind(params))
            return;
        auto more = probe->step();
        if (!more) {
            // The row at or after `next` lies on a damaged page; try the next number.
            ++failures;
            // unreachable counts every failure of the whole probe and is never reset.
            ++unreachable;
            // next is not advanced past the largest int64, so the loop ends there instead of
            // overflowing.
            if (next == std::numeric_limits<std::int64_t>::max())
                break;
            ++next;
            continue;
        }
        // No row at or above `next`: the table is finished.
        if (!*more)
            break;
        failures = 0;
        take(probe->row());
        // Stops when no row number is known or the last one is the largest int64, since last + 1
        // would overflow.
        if (!last || *last == std::numeric_limits<std::int64_t>::max())
            break;
        next = *last + 1;
    }
    probe->reset();
    // Unreachable row numbers are reported as a single entry without a row number, e.g. "5 row
    // numbers lie on damaged pages".
    if (unreachable > 0)
        skipped.push_back(
            SkippedRow{table, std::nullopt, QStringLiteral("%1 row numbers lie on damaged pages").arg(unreachable)});
}

// "Recovered 1", "Recovered 2", ... for every configuration file that no rescued row names.
void addOrphans(const QDir &profilesDirectory, std::vector<ProfileEntriesCompanion> &profiles)
{
    // Without the directory there are no configuration files to adopt.
    if (!profilesDirectory.exists())
        return;
    QSet<QString> known;
    for (const ProfileEntriesCompanion &p : profiles)
        known.insert(p.id.value());
    QStringList names;
    const QFileInfoList entries =
        profilesDirectory.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QString file = entry.fileName();
        // Only ".json" files count and ".tmp.json" files are skipped, so "a.json" gives the id "a"
        // and "a.tmp.json" gives nothing.
        if (!file.endsWith(QLatin1String(".json")) || file.endsWith(QLatin1String(".tmp.json")))
            continue;
        // chopped(5) removes the five characters of ".json".
        const QString id = file.chopped(5);
        if (!known.contains(id))
            names << id;
    }
    // QString orders by UTF-16 code units.
    std::sort(names.begin(), names.end());
    const IsoDateTime now = localNow();
    // Numbering follows the sorted order: ids "b" and "a" make "a" "Recovered 1" and "b"
    // "Recovered 2"; each is local, inactive and last updated now.
    for (int i = 0; i < names.size(); ++i)
        profiles.push_back(ProfileEntriesCompanion::insert(names[i], ProfileType::local, false,
                                                           QStringLiteral("Recovered %1").arg(i + 1), now));
}

} // namespace

namespace {

// SQLite reads the missing end of a page cut short as zeros, which would give rows of zeros and
// half rows; such a page is left out by reading a copy of the whole pages. Empty when the file
// ends on a page boundary (or has no readable page size), so that the file itself is read.
QString wholePagesCopy(const QString &file, const QTemporaryDir &scratch)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // The 100-byte SQLite header holds the page size.
    const QByteArray header = in.read(100);
    if (header.size() < 100 || !header.startsWith("SQLite format 3"))
        return {};
    // Bytes 16 and 17 hold the page size big-endian, e.g. 0x10 0x00 gives 4096; the value 1 stands
    // for 65536, which two bytes cannot hold.
    int pageSize = (quint8(header.at(16)) << 8) | quint8(header.at(17));
    if (pageSize == 1)
        pageSize = 65536;
    // A page size that is not a power of two of at least 512 cannot be used, and a file of whole
    // pages needs no copy; with 4096-byte pages a 10,000-byte file leaves 10000 % 4096 = 1808 and
    // is copied.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || in.size() % pageSize == 0 || !scratch.isValid())
        return {};
    const QString copy = scratch.filePath(QStringLiteral("whole-pages.sqlite"));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    in.seek(0);
    // Only whole pages are copied: 10,000 bytes at 4096 per page gives 8192.
    qint64 left = in.size() - in.size() % pageSize;
    while (left > 0) {
        // Copies in chunks of at most 1 MiB; a short read or write abandons the copy, and the file
        // itself is read instead.
        const QByteArray chunk = in.read(std::min<qint64>(left, 1 << 20));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return {};
        left -= chunk.size();
    }
    logger().warning(QStringLiteral("the damaged database ends inside a page; its last [%1] bytes are left out")
                         .arg(in.size() % pageSize));
    return copy;
}

} // namespace

DbSalvage salvageDb(const QString &file, const QDir &profilesDirectory)
{
    DbSalvage salvage;
    // A missing file gives a salvage made only of orphaned configuration files.
    if (QFileInfo::exists(file)) {
        // The scratch directory lives until this function returns, so the copy stays for the whole
        // reading and is removed afterwards.
        const QTemporaryDir scratch;
        const QString copy = wholePagesCopy(file, scratch);
        // Read-only, so the salvage never changes the damaged file.
        auto opened = SqliteConnection::open(copy.isEmpty() ? file : copy, SqliteConnection::Mode::ReadOnly);
        if (opened) {
            SqliteConnection &db = **opened;
            // A file shorter than its header says is refused unless the schema may be damaged;
            // the handle is read-only, so this reads more and writes nothing.
            sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
            // Profiles are read before app proxy entries, and both append to the same skipped list
            // in that order.
            readTable<ProfileEntriesCompanion>(db, schema::profileEntries, &dbsalvage::readProfile, salvage.profiles,
                                               salvage.skipped);
            readTable<AppProxyEntriesCompanion>(db, schema::appProxyEntries, &dbsalvage::readAppProxy, salvage.appProxy,
                                                salvage.skipped);
        } else {
            logger().warning(QStringLiteral("the damaged database could not be opened for salvage"),
                             opened.error().toString());
        }
    }

    // At most one active profile: the first in file order.
    bool seenActive = false;
    for (ProfileEntriesCompanion &p : salvage.profiles) {
        if (!p.active.value())
            continue;
        // Every later active profile is rewritten by copyWith(false); active rows at positions 2
        // and 5 leave only the one at 2 active.
        if (seenActive)
            p = p.copyWith(false);
        seenActive = true;
    }

    // Orphans are added after the active check and are inactive, so they leave the single active
    // profile as it is.
    addOrphans(profilesDirectory, salvage.profiles);
    return salvage;
}

QCoro::Task<DbResult<RestoreReport>> restoreSalvage(Db &db, DbSalvage salvage)
{
    // The whole restore runs in one outer transaction; the salvage is moved into the lambda, which
    // owns it while the transaction runs.
    return db.transaction<RestoreReport>([salvage =
                                              std::move(salvage)](SqliteConnection &c) -> DbResult<RestoreReport> {
        RestoreReport report;
        // Each row in a savepoint of its own, so a refused row leaves the others standing.
        for (const ProfileEntriesCompanion &row : salvage.profiles) {
            auto done =
                c.transaction([&] { return ProfileEntriesTable{}.insert(c, row, InsertMode::insertOrReplace); });
            if (done)
                ++report.profiles;
            else
                report.skipped.push_back(
                    SkippedRow{schema::profileEntries, std::nullopt,
                               QStringLiteral("id [%1]: ").arg(row.id.value()) + done.error().toString()});
        }
        for (const AppProxyEntriesCompanion &row : salvage.appProxy) {
            auto done =
                c.transaction([&] { return AppProxyEntriesTable{}.insert(c, row, InsertMode::insertOrReplace); });
            if (done)
                ++report.appProxy;
            else
                report.skipped.push_back(SkippedRow{schema::appProxyEntries, std::nullopt, done.error().toString()});
        }
        // The report holds only the rows written and the rows refused here; rows skipped while
        // salvaging are not in it.
        return report;
    });
}

// ---- the database files ----

QString Db::file()
{
    // Joins the database directory with fileName() and converts the separators to the platform's
    // form.
    return QDir::toNativeSeparators(AppDirectories::getDatabaseDirectory().filePath(fileName()));
}

DbResult<void> Db::deleteFiles(const QString &file)
{
    // The main file and its SQLite companions; the empty suffix stands for the file itself.
    static const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")};
    // The backup sits next to the database under a fixed name, so each call replaces the previous
    // backup.
    const QString backup = QFileInfo(file).dir().filePath(QStringLiteral("db.broken.sqlite"));
    const auto failure = [](const QString &path, const QString &message) {
        return std::unexpected(DbError(DbFileFailure{path, message}));
    };

    // Copies first, under temporary names, so that a failed copy leaves every earlier backup and
    // every database file as it was.
    QStringList present;
    QStringList parts;
    const auto dropParts = [&parts] {
        for (const QString &part : parts)
            QFile::remove(part);
    };
    for (const QString &suffix : suffixes)
        if (QFileInfo::exists(file + suffix))
            present << suffix;
    for (const QString &suffix : present) {
        const QString part = backup + suffix + QStringLiteral(".part");
        // A part left by an earlier failed call is removed first, since QFile::copy does not
        // overwrite an existing file.
        QFile::remove(part);
        QFile source(file + suffix);
        // Comparing sizes catches a copy that came out short.
        if (!source.copy(part) || QFileInfo(part).size() != QFileInfo(file + suffix).size()) {
            const QString why = source.errorString();
            // The failing part is added first, so a partly written copy is removed with the
            // others.
            parts << part;
            dropParts();
            return failure(file + suffix, QStringLiteral("could not back up the database file: ") + why);
        }
        parts << part;
    }
    // A companion of an earlier backup would not belong to this one.
    for (const QString &suffix : suffixes) {
        // Old backup files are removed only after every copy succeeded; the database files are
        // still untouched at this point.
        if (QFileInfo::exists(backup + suffix) && !QFile::remove(backup + suffix)) {
            dropParts();
            return failure(backup + suffix, QStringLiteral("could not replace the earlier backup"));
        }
    }
    for (int i = 0; i < present.size(); ++i) {
        // parts[i] belongs to present[i]: one part was added for each present suffix, in the same
        // order.
        if (!QFile::rename(parts[i], backup + present[i])) {
            dropParts();
            return failure(backup + present[i], QStringLiteral("could not put the backup in place"));
        }
    }

    // Removal runs only once the backup is in place; the first file that cannot be removed ends
    // the call, and the files before it stay removed.
    for (const QString &suffix : suffixes) {
        QFile target(file + suffix);
        if (target.exists() && !target.remove())
            return failure(file + suffix,
                           QStringLiteral("could not remove the database file: ") + target.errorString());
    }
    return {};
}

} // namespace wendrake
