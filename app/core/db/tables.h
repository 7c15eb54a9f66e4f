#pragma once

#include "core/db/converters.h"
#include "core/db/date_time.h"
#include "core/db/db_error.h"
#include "core/db/schema.h"
#include "core/db/sql_value.h"
#include "core/db/value.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace wendrake {

class SqliteConnection;
struct ProfileEntriesCompanion;
struct AppProxyEntriesCompanion;

// One row of profile_entries.
struct ProfileEntry {
    QString id;
    ProfileType type = ProfileType::remote;
    bool active = false;
    QString name;
    std::optional<QString> url;
    IsoDateTime lastUpdate;
    std::optional<std::chrono::microseconds> updateInterval;
    std::optional<std::int64_t> upload;
    std::optional<std::int64_t> download;
    std::optional<std::int64_t> total;
    std::optional<IsoDateTime> expire;
    std::optional<QString> webPageUrl;
    std::optional<QString> supportUrl;
    std::optional<QString> populatedHeaders;
    std::optional<QString> userOverride;
    bool pinned = false;

    // Every field present.
    ProfileEntriesCompanion toCompanion() const;
    QString toString() const;
    friend bool operator==(const ProfileEntry &, const ProfileEntry &) = default;
};
size_t qHash(const ProfileEntry &entry, size_t seed = 0);

// The optional fields of insert(): each is present only when given.
// The optional fields of ProfileEntriesCompanion::insert(): each is present only when given.
struct ProfileEntryOptionalFields {
    Value<std::optional<QString>> url{};
    Value<std::optional<std::chrono::microseconds>> updateInterval{};
    Value<std::optional<std::int64_t>> upload{};
    Value<std::optional<std::int64_t>> download{};
    Value<std::optional<std::int64_t>> total{};
    Value<std::optional<IsoDateTime>> expire{};
    Value<std::optional<QString>> webPageUrl{};
    Value<std::optional<QString>> supportUrl{};
    Value<std::optional<QString>> populatedHeaders{};
    Value<std::optional<QString>> userOverride{};
    Value<bool> pinned{};
};

// A partial row of profile_entries: only present fields are written.
struct ProfileEntriesCompanion {
    Value<QString> id;
    Value<ProfileType> type;
    Value<bool> active;
    Value<QString> name;
    Value<std::optional<QString>> url;
    Value<IsoDateTime> lastUpdate;
    Value<std::optional<std::chrono::microseconds>> updateInterval;
    Value<std::optional<std::int64_t>> upload;
    Value<std::optional<std::int64_t>> download;
    Value<std::optional<std::int64_t>> total;
    Value<std::optional<IsoDateTime>> expire;
    Value<std::optional<QString>> webPageUrl;
    Value<std::optional<QString>> supportUrl;
    Value<std::optional<QString>> populatedHeaders;
    Value<std::optional<QString>> userOverride;
    Value<bool> pinned;
    // SQLite's hidden row number; never written by the system.
    Value<std::int64_t> rowid;

    using Optional = ProfileEntryOptionalFields;
    static ProfileEntriesCompanion insert(QString id, ProfileType type, bool active, QString name,
                                          IsoDateTime lastUpdate, Optional optional = {});
    ProfileEntriesCompanion copyWith(std::optional<bool> active = std::nullopt,
                                     std::optional<QString> name = std::nullopt) const;
    QString toString() const;
    friend bool operator==(const ProfileEntriesCompanion &, const ProfileEntriesCompanion &) = default;
};

// One row of app_proxy_entries.
struct AppProxyEntry {
    AppProxyMode mode = AppProxyMode::include;
    QString pkgName;
    std::int64_t flags = 0;

    AppProxyEntriesCompanion toCompanion() const;
    QString toString() const;
    friend bool operator==(const AppProxyEntry &, const AppProxyEntry &) = default;
};
size_t qHash(const AppProxyEntry &entry, size_t seed = 0);

struct AppProxyEntriesCompanion {
    Value<AppProxyMode> mode;
    Value<QString> pkgName;
    Value<std::int64_t> flags;
    Value<std::int64_t> rowid;
    // Set by custom(): flags written as this expression (for example a bit operation on the stored value).
    std::optional<SqlExpression> flagsExpression;

    static AppProxyEntriesCompanion insert(AppProxyMode mode, QString pkgName,
                                           std::optional<std::int64_t> flags = std::nullopt);
    static AppProxyEntriesCompanion custom(SqlExpression flags);
    QString toString() const;
    friend bool operator==(const AppProxyEntriesCompanion &, const AppProxyEntriesCompanion &) = default;
};

enum class InsertMode {
    insert,
    insertOrIgnore,
    insertOrReplace,
    // On a clash of the primary key, the present columns replace the stored ones ("excluded").
    insertOnConflictUpdate,
};

// The table descriptors: names, columns, the mapping of result rows and the checks before writing.
// They run on the connection's thread, inside jobs of Db::run.
template <typename Entry, typename Companion> struct TableDescriptor {
    const TableDef &definition() const;
    const QString &name() const { return definition().name; }

    // Columns are read by name, behind `prefix` and a dot when given.
    DbResult<Entry> map(const SqlRow &row, const QString &prefix = {}) const;
    DbResult<void> validate(const Companion &row, bool inserting) const;

    // The new row's rowid.
    DbResult<std::int64_t> insert(SqliteConnection &db, const Companion &row,
                                  InsertMode mode = InsertMode::insert) const;
    // The number of rows changed; `where` holds "?" placeholders for `whereParams`; empty means every row.
    DbResult<std::int64_t> update(SqliteConnection &db, const Companion &row, const QString &where = {},
                                  const SqlParams &whereParams = {}) const;
    // "SELECT * FROM table" followed by `tail` (WHERE, ORDER BY, ...).
    DbResult<std::vector<Entry>> select(SqliteConnection &db, const QString &tail = {},
                                        const SqlParams &params = {}) const;
    DbResult<std::vector<Entry>> mapAll(const SqlRows &rows) const;

    friend bool operator==(const TableDescriptor &, const TableDescriptor &) { return true; }
};

using ProfileEntriesTable = TableDescriptor<ProfileEntry, ProfileEntriesCompanion>;
using AppProxyEntriesTable = TableDescriptor<AppProxyEntry, AppProxyEntriesCompanion>;

template <> const TableDef &ProfileEntriesTable::definition() const;
template <> const TableDef &AppProxyEntriesTable::definition() const;
template <> DbResult<ProfileEntry> ProfileEntriesTable::map(const SqlRow &row, const QString &prefix) const;
template <> DbResult<AppProxyEntry> AppProxyEntriesTable::map(const SqlRow &row, const QString &prefix) const;

extern template struct TableDescriptor<ProfileEntry, ProfileEntriesCompanion>;
extern template struct TableDescriptor<AppProxyEntry, AppProxyEntriesCompanion>;

} // namespace wendrake
