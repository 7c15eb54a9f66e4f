#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace wendrake {

struct ColumnDef {
    QString name;
    // The definition after the name: type, NULL or NOT NULL, then DEFAULT and CHECK.
    QString definition;
    // Checked before writing, not by SQLite.
    std::optional<int> minLength;

    QString sql() const;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    std::vector<QStringList> unique;

    const ColumnDef *column(const QString &columnName) const;
    QString createSql() const;
};

// The frozen layout of one schema version. Steps take what they create or add from the version they
// produce, so a later change to the current tables never changes an old step.
struct SchemaVersion {
    int version = 0;
    std::vector<TableDef> tables;

    const TableDef &table(const QString &name) const;
};

namespace schema {
inline constexpr int currentVersion = 7;
inline const QString profileEntries = QStringLiteral("profile_entries");
inline const QString appProxyEntries = QStringLiteral("app_proxy_entries");
inline const QString geoAssetEntries = QStringLiteral("geo_asset_entries");

// Versions 2 to 7; version 1 predates the descriptions and is only ever rebuilt.
const SchemaVersion &version(int number);
} // namespace schema

} // namespace wendrake
