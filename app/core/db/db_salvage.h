#pragma once

#include "core/db/db.h"
#include "core/db/tables.h"

#include <QDir>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

namespace wendrake {

// A row that recovery found but could not keep, and why. Its values are not kept: a profile's
// link may carry a subscription secret.
struct SkippedRow {
    QString table;
    std::optional<std::int64_t> rowid;
    QString reason;

    QString toString() const;
    friend bool operator==(const SkippedRow &, const SkippedRow &) = default;
};

// What could be rescued from a damaged database file.
struct DbSalvage {
    std::vector<ProfileEntriesCompanion> profiles;
    std::vector<AppProxyEntriesCompanion> appProxy;
    // Rows that were there but unreadable.
    std::vector<SkippedRow> skipped;

    bool isEmpty() const { return profiles.empty() && appProxy.empty(); }
};

// Reads what it can of `file` with its own read-only handle, outside any Db: every readable row of
// profile_entries and app_proxy_entries, column by column, whatever the file's version. A damaged
// page loses only the rows on it. Then adds a local profile for every "<id>.json" in
// `profilesDirectory` that no rescued row names. Failures of the damaged file never escape.
DbSalvage salvageDb(const QString &file, const QDir &profilesDirectory);

// How the restore went: rows written and rows the new database refused.
struct RestoreReport {
    int profiles = 0;
    int appProxy = 0;
    std::vector<SkippedRow> skipped;
};

// Writes the salvage into `db` in one transaction, each row replacing one with the same key. A row
// the database refuses is left out and reported; the others are written.
QCoro::Task<DbResult<RestoreReport>> restoreSalvage(Db &db, DbSalvage salvage);

namespace dbsalvage {

// The lenient readers of single values; none rather than failing, except where a value cannot be
// represented (a real that is not finite, a time beyond the range of dates).
std::optional<QString> readText(const SqlValue &value);
std::expected<std::optional<std::int64_t>, QString> readInt(const SqlValue &value);
std::expected<std::optional<bool>, QString> readBool(const SqlValue &value);
std::expected<std::optional<IsoDateTime>, QString> readDate(const SqlValue &value);

// One result row to a partial row, or the reason it cannot be one.
std::expected<ProfileEntriesCompanion, QString> readProfile(const SqlRow &row);
std::expected<AppProxyEntriesCompanion, QString> readAppProxy(const SqlRow &row);

} // namespace dbsalvage

} // namespace wendrake
