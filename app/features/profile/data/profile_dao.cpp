/*
 * Stores profile entries in SQLite through reads, watched streams and writes, and each write runs
 * as one transaction job on the database. An insert or edit that sets a row active first clears
 * the active flag of every other row. Deleting the active row hands the flag to another row unless
 * one is already active. Watched lists put active, then pinned, then usable rows first. Single
 * reads give an empty optional when nothing matches, and a missing database gives DbClosed.
 */
#include "features/profile/data/profile_dao.h"

#include "features/profile/data/profile_path_resolver.h"

#include <QRandomGenerator>

namespace wendrake {

namespace {

// The one table descriptor shared by every mapping, insert, update and select below.
const ProfileEntriesTable table{};

// An error passes through unchanged, no rows give an empty optional, and otherwise only the first
// row is kept.
DbResult<std::optional<ProfileEntry>> firstOf(DbResult<std::vector<ProfileEntry>> rows)
{
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty())
        return std::optional<ProfileEntry>{};
    return std::optional<ProfileEntry>(std::move(rows->front()));
}

// An exact match on the name; any row found means the name is taken.
DbResult<bool> nameTaken(SqliteConnection &db, const QString &name)
{
    auto rows = db.select(QStringLiteral("SELECT 1 FROM profile_entries WHERE name = ? LIMIT 1"), {name});
    if (!rows)
        return std::unexpected(rows.error());
    return !rows->empty();
}

// Only rows that are active are touched, so when there is nothing to clear no row is written.
DbResult<void> clearActive(SqliteConnection &db)
{
    auto done = db.execute(QStringLiteral("UPDATE profile_entries SET active = 0 WHERE active <> 0"));
    if (!done)
        return std::unexpected(done.error());
    return {};
}

bool setsActive(const ProfileEntriesCompanion &row)
{
    return row.active.present() && row.active.value();
}

DbResult<void> insertRow(SqliteConnection &db, ProfileEntriesCompanion row)
{
    // A given id must pass isProfileId, or the insert fails with InvalidDataException before
    // anything is written.
    if (row.id.present() && !ProfilePathResolver::isProfileId(row.id.value()))
        return std::unexpected(DbError(InvalidDataException{QStringLiteral("id"), QStringLiteral("not a UUID")}));
    // Clearing comes before the insert, so the new active row is left as the only active one.
    if (setsActive(row))
        if (auto cleared = clearActive(db); !cleared)
            return cleared;
    if (row.name.present()) {
        QString name = row.name.value();
        // An empty name is refused by the table's checks below; looking it up would find nothing.
        while (!name.isEmpty()) {
            auto taken = nameTaken(db, name);
            if (!taken)
                return std::unexpected(taken.error());
            if (!*taken)
                break;
            // Each clash appends one random digit from 0 to 8 and looks again. For example, with
            // "Work" taken and "Work3" free, the row is stored as "Work3".
            name += QChar(u'0' + QRandomGenerator::global()->bounded(9));
        }
        // The possibly lengthened name is written back into the row; an empty name is written back
        // unchanged.
        row.name = name;
    }
    auto inserted = table.insert(db, row);
    if (!inserted)
        return std::unexpected(inserted.error());
    return {};
}

DbResult<bool> editRow(SqliteConnection &db, const QString &id, const ProfileEntriesCompanion &row)
{
    // The existence check lets a missing id come back as false instead of an update that touches
    // nothing; edit then only logs it.
    auto found = db.select(QStringLiteral("SELECT 1 FROM profile_entries WHERE id = ?"), {id});
    if (!found)
        return std::unexpected(found.error());
    if (found->empty())
        return false;
    // Other rows lose their active flag before this row's update sets it.
    if (setsActive(row))
        if (auto cleared = clearActive(db); !cleared)
            return std::unexpected(cleared.error());
    auto updated = table.update(db, row, QStringLiteral("id = ?"), {id});
    if (!updated)
        return std::unexpected(updated.error());
    return true;
}

DbResult<void> deleteRow(SqliteConnection &db, const QString &id, bool wasActive)
{
    if (auto deleted = db.execute(QStringLiteral("DELETE FROM profile_entries WHERE id = ?"), {id}); !deleted)
        return std::unexpected(deleted.error());
    // A successor is only looked for when the caller says the deleted row was active.
    if (!wasActive)
        return {};
    // A caller's stale flag must not make a second active row: keep one that is already active.
    auto active = db.select(QStringLiteral("SELECT 1 FROM profile_entries WHERE active <> 0 LIMIT 1"));
    if (!active)
        return std::unexpected(active.error());
    if (!active->empty())
        return {};
    // Any one remaining row is picked, with no ORDER BY, so which one is left to SQLite. With no
    // rows left, no row becomes active.
    auto next = db.select(QStringLiteral("SELECT id FROM profile_entries WHERE id <> ? LIMIT 1"), {id});
    if (!next)
        return std::unexpected(next.error());
    if (next->empty())
        return {};
    auto activated =
        db.execute(QStringLiteral("UPDATE profile_entries SET active = 1 WHERE id = ?"), {next->front().at(0)});
    if (!activated)
        return std::unexpected(activated.error());
    return {};
}

// The "usable" key: traffic left (integer division; a null or zero total counts as left) and not
// expired at `now`. Dates are compared as instants: stored texts carry different UTC offsets.
const QString usable =
    QStringLiteral("((((download + upload) / total) IS NULL OR ((download + upload) / total) < 1) AND "
                   "((julianday(expire) <= julianday(?)) IS NULL OR (julianday(expire) <= julianday(?)) = 0))");

// The usable key is 1 or 0, so descending puts usable rows before used-up or expired ones. For
// example, name ascending gives the active row first, then pinned rows, then usable rows, each
// group sorted A to Z.
QString orderBy(ProfilesSort sort, SortMode mode)
{
    const QString key = sort == ProfilesSort::name ? QStringLiteral("name") : QStringLiteral("julianday(last_update)");
    return QStringLiteral("ORDER BY active DESC, pinned DESC, %1 DESC, %2 %3")
        .arg(usable, key, mode == SortMode::ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

// Each row is mapped on its own, and the rows that map are returned in query order.
DbResult<std::vector<ProfileEntry>> readableRows(const SqlRows &rows)
{
    std::vector<ProfileEntry> entries;
    entries.reserve(rows.size());
    for (const SqlRow &row : rows) {
        auto entry = table.map(row);
        if (!entry) {
            // One unreadable row must not hide the others.
            infraLogger(QStringLiteral("ProfileDao"))
                .warning(QStringLiteral("a stored profile can not be read, left out"), entry.error().toString());
            continue;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

template <typename T> DbResult<T> closedDb()
{
    return std::unexpected(DbError(DbClosed{}));
}

} // namespace

// Without a clock the system clock is used, so m_clock is always callable afterwards.
ProfileDao::ProfileDao(Db &db, Clock clock) : m_db(&db), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::system_clock::now(); };
}

// Backslashes are escaped first, so the backslashes added for % and _ are not doubled. For example
// "50%_off" becomes "%50\%\_off%", matched with ESCAPE '\' in getByUrl.
QString ProfileDao::containsPattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

std::unique_ptr<ProfileListStream> ProfileDao::watchAll(ProfilesSort sort, SortMode mode)
{
    // The instant is taken once, when the watch is made, and is bound to both placeholders of the
    // usable key.
    const QString now =
        IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(m_clock()), true}.toIsoString();
    auto rows = m_db->watch(QStringLiteral("SELECT * FROM profile_entries ") + orderBy(sort, mode), {now, now});
    return std::make_unique<ProfileListStream>(std::move(rows), &readableRows, false);
}

std::unique_ptr<ActiveProfileStream> ProfileDao::watchActiveProfile()
{
    // At most one row is read, even if several were flagged.
    auto rows = m_db->watch(QStringLiteral("SELECT * FROM profile_entries WHERE active <> 0 LIMIT 1"));
    return std::make_unique<ActiveProfileStream>(
        std::move(rows), [](const SqlRows &r) { return firstOf(table.mapAll(r)); }, true);
}

std::unique_ptr<ProfileCountStream> ProfileDao::watchProfilesCount()
{
    auto rows = m_db->watch(QStringLiteral("SELECT COUNT(id) FROM profile_entries"));
    return std::make_unique<ProfileCountStream>(
        std::move(rows),
        [](const SqlRows &r) -> DbResult<int> {
            // The count comes as a 64-bit integer; no row or any other type gives 0.
            const auto *n = r.empty() ? nullptr : std::get_if<std::int64_t>(&r.front().at(0));
            return n ? int(*n) : 0;
        },
        true);
}

QCoro::Task<DbResult<std::optional<ProfileEntry>>> ProfileDao::selectOne(QString tail, SqlParams params)
{
    // A task that already holds DbClosed is returned, so callers can await it as usual.
    if (!m_db)
        return []() -> QCoro::Task<DbResult<std::optional<ProfileEntry>>> {
            co_return closedDb<std::optional<ProfileEntry>>();
        }();
    // The tail and params are moved into the job, which outlives this call.
    Db::Job<std::optional<ProfileEntry>> job = [tail = std::move(tail),
                                                params = std::move(params)](SqliteConnection &c) {
        return firstOf(table.select(c, tail, params));
    };
    return m_db->run<std::optional<ProfileEntry>>(std::move(job));
}

QCoro::Task<DbResult<std::optional<ProfileEntry>>> ProfileDao::getById(QString id)
{
    return selectOne(QStringLiteral("WHERE id = ? LIMIT 1"), {std::move(id)});
}

QCoro::Task<DbResult<std::optional<ProfileEntry>>> ProfileDao::getByName(QString name)
{
    return selectOne(QStringLiteral("WHERE name = ? LIMIT 1"), {std::move(name)});
}

QCoro::Task<DbResult<std::optional<ProfileEntry>>> ProfileDao::getByUrl(QString url)
{
    // Every URL contains the empty text; it names no profile.
    if (url.isEmpty())
        return selectOne(QStringLiteral("WHERE 0"), {});
    return selectOne(QStringLiteral("WHERE url LIKE ? ESCAPE '\\' ORDER BY url = ? DESC, length(url), rowid LIMIT 1"),
                     {containsPattern(url), url});
}

QCoro::Task<DbResult<void>> ProfileDao::insert(ProfileEntriesCompanion row)
{
    if (!m_db)
        co_return closedDb<void>();
    Db::Job<void> job = [row = std::move(row)](SqliteConnection &c) { return insertRow(c, row); };
    // The name lookups and the insert share one transaction.
    auto done = co_await m_db->transaction<void>(std::move(job));
    co_return done;
}

QCoro::Task<DbResult<void>> ProfileDao::edit(QString id, ProfileEntriesCompanion row)
{
    if (!m_db)
        co_return closedDb<void>();
    Db::Job<bool> job = [id, row = std::move(row)](SqliteConnection &c) { return editRow(c, id, row); };
    auto written = co_await m_db->transaction<bool>(std::move(job));
    if (!written)
        co_return std::unexpected(written.error());
    // A missing id is not an error: it is logged and edit still succeeds.
    if (!*written)
        loggy().info(QStringLiteral("profile with id : [%1] deleted").arg(id));
    co_return DbResult<void>{};
}

QCoro::Task<DbResult<void>> ProfileDao::deleteById(QString id, bool wasActive)
{
    if (!m_db)
        co_return closedDb<void>();
    // The successor choice runs in the same transaction as the delete, so the two happen as one
    // step.
    Db::Job<void> job = [id = std::move(id), wasActive](SqliteConnection &c) { return deleteRow(c, id, wasActive); };
    auto done = co_await m_db->transaction<void>(std::move(job));
    co_return done;
}

} // namespace wendrake
