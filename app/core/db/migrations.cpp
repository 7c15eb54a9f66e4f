/*
 * Brings a database file to the current schema version through a SqliteConnection. prepareSchema
 * reads the stored user_version: zero means a fresh file, whose current tables are created
 * outright; the current number means nothing to do; any other value goes to upgrade. upgrade runs
 * one step per version and records each new version right after its step, so a later opening
 * starts from the last step recorded. Steps are written to pass when repeated. Each helper returns
 * the first DbResult error unchanged and goes no further.
 */
#include "core/db/migrations.h"

#include "core/db/schema.h"
#include "core/db/sqlite_connection.h"
#include "core/logger/logger.h"

namespace wendrake::dbmigration {

namespace {

Logger &log()
{
    return infraLogger(QStringLiteral("Db"));
}

// Executes one statement and drops any rows it returns, keeping only success or the connection's
// error.
DbResult<void> run(SqliteConnection &db, const QString &sql, const SqlParams &params = {})
{
    auto done = db.execute(sql, params);
    if (!done)
        return std::unexpected(done.error());
    return {};
}

DbResult<void> createTable(SqliteConnection &db, const TableDef &table)
{
    return run(db, table.createSql());
}

QString alterTable(const QString &table)
{
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(table);
}

DbResult<void> addColumn(SqliteConnection &db, const QString &table, const ColumnDef &column)
{
    return run(db, alterTable(table) + QStringLiteral(" ADD COLUMN ") + column.sql() + u';');
}

// The definition comes from the layout of `version`, not the current one, so the added column
// stays exactly as that step produced it. An existing column makes this a no-op, which lets a
// repeated step pass.
DbResult<void> addColumnIfMissing(SqliteConnection &db, int version, const QString &table, const QString &column)
{
    auto exists = db.columnExists(table, column);
    if (!exists)
        return std::unexpected(exists.error());
    if (*exists)
        return {};
    return addColumn(db, table, *schema::version(version).table(table).column(column));
}

DbResult<void> dropColumn(SqliteConnection &db, const QString &table, const QString &column)
{
    return run(db, alterTable(table) + QStringLiteral(" DROP COLUMN ") + quoteIdentifier(column) + u';');
}

// Reads the first column of the first row as an integer; no row, or a value stored as anything but
// an integer, counts as off.
DbResult<bool> pragmaIsOn(SqliteConnection &db, const QString &pragma)
{
    auto rows = db.select(QStringLiteral("PRAGMA ") + pragma);
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty())
        return false;
    const auto *v = std::get_if<std::int64_t>(&rows->front().at(0));
    return v && *v != 0;
}

// SQLite's documented procedure for a change ALTER TABLE cannot make: copy into a new table and rename.
DbResult<void> rebuildProfilesAsVersion2(SqliteConnection &db)
{
    const TableDef &v2 = schema::version(2).table(schema::profileEntries);

    auto foreignKeys = pragmaIsOn(db, QStringLiteral("foreign_keys"));
    if (!foreignKeys)
        return std::unexpected(foreignKeys.error());
    if (*foreignKeys)
        if (auto off = run(db, QStringLiteral("PRAGMA foreign_keys = OFF")); !off)
            return off;

    auto rebuilt = db.transaction([&]() -> DbResult<void> {
        // Indexes, triggers and views tied to the table are read before the drop, because dropping
        // the table removes its indexes and triggers; their stored SQL is replayed after the
        // rename.
        auto dependents = db.select(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ? AND "
                                                   "type IN ('index', 'trigger', 'view') AND sql IS NOT NULL"),
                                    {schema::profileEntries});
        if (!dependents)
            return std::unexpected(dependents.error());

        TableDef temporary = v2;
        temporary.name = QStringLiteral("tmp_for_copy_") + schema::profileEntries;
        if (auto created = createTable(db, temporary); !created)
            return created;

        QStringList columns;
        QStringList selected;
        SqlParams params;
        // Every version 2 column is copied by name except type, which gets one bound parameter.
        // For the first three columns the copy reads INSERT INTO "tmp_for_copy_profile_entries"
        // ("id", "type", "active", ...) SELECT "id", ?, "active", ... with "remote" bound, so
        // every copied row becomes a remote profile.
        for (const ColumnDef &c : v2.columns) {
            columns << quoteIdentifier(c.name);
            if (c.name == u"type") {
                selected << QStringLiteral("?");
                params.push_back(QStringLiteral("remote"));
            } else {
                selected << quoteIdentifier(c.name);
            }
        }
        if (auto copied = run(db,
                              QStringLiteral("INSERT INTO ") + quoteIdentifier(temporary.name) + QStringLiteral(" (") +
                                  columns.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
                                  selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                                  quoteIdentifier(schema::profileEntries) + u';',
                              params);
            !copied)
            return copied;
        if (auto dropped = run(db, QStringLiteral("DROP TABLE ") + quoteIdentifier(schema::profileEntries) + u';');
            !dropped)
            return dropped;

        SqlRows recreate = *dependents;
        if (auto set = run(db, QStringLiteral("PRAGMA legacy_alter_table = 1")); !set)
            return set;
        auto legacy = pragmaIsOn(db, QStringLiteral("legacy_alter_table"));
        if (!legacy)
            return std::unexpected(legacy.error());
        if (!*legacy) {
            // Without the legacy rename, views naming the table would stop the rename: set them aside.
            auto views = db.select(
                QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type = 'view' AND sql IS NOT NULL"));
            if (!views)
                return std::unexpected(views.error());
            // Every view in the file is dropped, not only those on this table, and queued for
            // replay after the rename.
            for (const SqlRow &view : *views) {
                const auto name = std::get<QString>(view.value(u"name"));
                if (auto dropped = run(db, QStringLiteral("DROP VIEW IF EXISTS ") + quoteIdentifier(name)); !dropped)
                    return dropped;
                recreate.push_back(view);
            }
        }
        if (auto renamed = run(db, alterTable(temporary.name) + QStringLiteral(" RENAME TO ") +
                                       quoteIdentifier(schema::profileEntries) + u';');
            !renamed)
            return renamed;
        if (*legacy)
            if (auto reset = run(db, QStringLiteral("PRAGMA legacy_alter_table = 0")); !reset)
                return reset;

        // Stored SQL of the file itself, replayed as it was.
        for (const SqlRow &dependent : recreate)
            if (auto again = run(db, std::get<QString>(dependent.value(u"sql"))); !again)
                return again;
        return {};
    });

    // A failure to switch foreign keys back on is returned only when the rebuild itself succeeded,
    // so it never hides the rebuild's own error.
    if (*foreignKeys)
        if (auto on = run(db, QStringLiteral("PRAGMA foreign_keys = ON")); !on && rebuilt)
            return on;
    return rebuilt;
}

// Turns test_url into profile_override according to which of the two columns exist. Only test_url
// means rename it; neither means add profile_override; both means drop test_url; only
// profile_override means do nothing. The two other columns and the app proxy table are then added
// if missing.
DbResult<void> step4to5(SqliteConnection &db)
{
    const QString &profiles = schema::profileEntries;
    if (auto dropped =
            run(db, QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(schema::geoAssetEntries) + u';');
        !dropped)
        return dropped;
    auto hasTestUrl = db.columnExists(profiles, QStringLiteral("test_url"));
    if (!hasTestUrl)
        return std::unexpected(hasTestUrl.error());
    auto hasProfileOverride = db.columnExists(profiles, QStringLiteral("profile_override"));
    if (!hasProfileOverride)
        return std::unexpected(hasProfileOverride.error());
    if (!*hasProfileOverride) {
        if (*hasTestUrl) {
            if (auto renamed = run(db, alterTable(profiles) + QStringLiteral(" RENAME COLUMN ") +
                                           quoteIdentifier(QStringLiteral("test_url")) + QStringLiteral(" TO ") +
                                           quoteIdentifier(QStringLiteral("profile_override")) + u';');
                !renamed)
                return renamed;
        } else if (auto added = addColumnIfMissing(db, 5, profiles, QStringLiteral("profile_override")); !added) {
            return added;
        }
    } else if (*hasTestUrl) {
        // A step that stopped half-way already made profile_override.
        if (auto dropped = dropColumn(db, profiles, QStringLiteral("test_url")); !dropped)
            return dropped;
    }
    for (const auto &column : {QStringLiteral("user_override"), QStringLiteral("populated_headers")})
        if (auto added = addColumnIfMissing(db, 5, profiles, column); !added)
            return added;
    // createSql uses IF NOT EXISTS, so an app proxy table left by an interrupted run is kept.
    return createTable(db, schema::version(5).table(schema::appProxyEntries));
}

DbResult<void> dropColumnIfPresent(SqliteConnection &db, const QString &table, const QString &column)
{
    auto exists = db.columnExists(table, column);
    if (!exists)
        return std::unexpected(exists.error());
    return *exists ? dropColumn(db, table, column) : DbResult<void>{};
}

// Runs the step that starts at `from`.
DbResult<void> runStep(SqliteConnection &db, int from)
{
    switch (from) {
    case 1:
        return rebuildProfilesAsVersion2(db);
    case 2:
        return createTable(db, schema::version(3).table(schema::geoAssetEntries));
    case 3:
        return addColumnIfMissing(db, 4, schema::profileEntries, QStringLiteral("test_url"));
    case 4:
        return step4to5(db);
    case 5:
        return dropColumnIfPresent(db, schema::profileEntries, QStringLiteral("profile_override"));
    case 6:
        return addColumnIfMissing(db, 7, schema::profileEntries, QStringLiteral("pinned"));
    default:
        return std::unexpected(DbError(UnknownMigration{from}));
    }
}

} // namespace

// CREATE TABLE IF NOT EXISTS leaves any table already present as it is, whatever its columns.
DbResult<void> createAll(SqliteConnection &db)
{
    const SchemaVersion &current = schema::version(schema::currentVersion);
    for (const auto &name : {schema::profileEntries, schema::appProxyEntries})
        if (auto created = createTable(db, current.table(name)); !created)
            return created;
    return {};
}

// For example, from 4 to 7 runs steps 4, 5 and 6 and records 5, 6 and 7, each after its own step.
// Equal numbers run nothing.
DbResult<void> upgrade(SqliteConnection &db, int from, int to)
{
    if (to < from)
        return std::unexpected(DbError(DbNewerThanAppException{from, to}));
    for (int v = from; v < to;) {
        log().info(QStringLiteral("migrating the database [from=%1] [to=%2]").arg(v).arg(v + 1));
        if (auto stepped = runStep(db, v); !stepped)
            return stepped;
        ++v;
        if (auto recorded = db.setUserVersion(v); !recorded)
            return recorded;
    }
    return {};
}

DbResult<void> prepareSchema(SqliteConnection &db)
{
    const int appVersion = schema::currentVersion;
    auto stored = db.userVersion();
    if (!stored)
        return std::unexpected(stored.error());
    if (*stored == appVersion)
        return {};
    if (*stored == 0) {
        if (auto created = createAll(db); !created)
            return created;
    } else if (auto upgraded = upgrade(db, *stored, appVersion); !upgraded) {
        return upgraded;
    }
    // Covers the fresh file, whose version is still zero after createAll. After an upgrade it
    // writes the same value again.
    return db.setUserVersion(appVersion);
}

} // namespace wendrake::dbmigration
