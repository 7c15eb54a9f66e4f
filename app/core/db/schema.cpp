/*
 * Builds SQL text for columns and tables and holds the frozen table layouts of schema versions 2
 * through 7. ColumnDef renders one column, and TableDef joins its columns, primary key and unique
 * groups into a CREATE TABLE IF NOT EXISTS statement. SchemaVersion finds one of its tables by
 * name. The layouts are built once, on the first call to schema::version, from shared column
 * builders. Looking up a table or version that does not exist throws rather than returning.
 */
#include "core/db/schema.h"

#include "core/db/sql_value.h"

#include <stdexcept>

namespace wendrake {

QString ColumnDef::sql() const
{
    return quoteIdentifier(name) + u' ' + definition;
}

// Linear search by exact name; returns nullptr when absent. Otherwise it returns a pointer into
// `columns`, valid only while that vector is left unchanged.
const ColumnDef *TableDef::column(const QString &columnName) const
{
    for (const ColumnDef &c : columns)
        if (c.name == columnName)
            return &c;
    return nullptr;
}

namespace {

QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << quoteIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

// Columns come first in their stored order, then the primary key, then the unique groups. For
// example, appProxies gives CREATE TABLE IF NOT EXISTS "app_proxy_entries" ("mode" TEXT NOT NULL,
// "pkg_name" TEXT NOT NULL, "flags" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("mode", "pkg_name"));
QString TableDef::createSql() const
{
    QStringList parts;
    for (const ColumnDef &c : columns)
        parts << c.sql();
    if (!primaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (") + quotedList(primaryKey) + u')';
    for (const QStringList &u : unique)
        parts << QStringLiteral("UNIQUE (") + quotedList(u) + u')';
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// A missing table throws logic_error, naming the version and the table.
const TableDef &SchemaVersion::table(const QString &name) const
{
    for (const TableDef &t : tables)
        if (t.name == name)
            return t;
    throw std::logic_error("schema version " + std::to_string(version) + " has no table " + name.toStdString());
}

namespace schema {

namespace {

ColumnDef text(const QString &name, bool nullable = true)
{
    return {name, nullable ? QStringLiteral("TEXT NULL") : QStringLiteral("TEXT NOT NULL"), std::nullopt};
}

ColumnDef integer(const QString &name)
{
    return {name, QStringLiteral("INTEGER NULL"), std::nullopt};
}

QString flagCheck(const QString &name)
{
    return QStringLiteral("CHECK (") + quoteIdentifier(name) + QStringLiteral(" IN (0, 1))");
}

// The definitions shared by every version in which a column appears.
ColumnDef id()
{
    return text(QStringLiteral("id"), false);
}
ColumnDef type()
{
    return text(QStringLiteral("type"), false);
}
ColumnDef active()
{
    return {QStringLiteral("active"), QStringLiteral("INTEGER NOT NULL ") + flagCheck(QStringLiteral("active")),
            std::nullopt};
}
ColumnDef name()
{
    // The minimum length of 1 is not part of the SQL; it only fills ColumnDef::minLength.
    return {QStringLiteral("name"), QStringLiteral("TEXT NOT NULL"), 1};
}
ColumnDef pinned()
{
    return {QStringLiteral("pinned"),
            QStringLiteral("INTEGER NOT NULL DEFAULT 0 ") + flagCheck(QStringLiteral("pinned")), std::nullopt};
}

std::vector<ColumnDef> baseColumns()
{
    return {id(),
            type(),
            active(),
            name(),
            text(QStringLiteral("url")),
            text(QStringLiteral("last_update"), false),
            integer(QStringLiteral("update_interval")),
            integer(QStringLiteral("upload")),
            integer(QStringLiteral("download")),
            integer(QStringLiteral("total")),
            text(QStringLiteral("expire")),
            text(QStringLiteral("web_page_url")),
            text(QStringLiteral("support_url"))};
}

// The base columns come first and the extras are appended in the order given, which fixes the
// column order of the created table. The primary key is id, with no unique groups.
TableDef profiles(std::vector<ColumnDef> extra)
{
    std::vector<ColumnDef> columns = baseColumns();
    columns.insert(columns.end(), extra.begin(), extra.end());
    return {profileEntries, std::move(columns), {QStringLiteral("id")}, {}};
}

TableDef geoAssets()
{
    return {geoAssetEntries,
            {id(),
             type(),
             active(),
             name(),
             {QStringLiteral("provider_name"), QStringLiteral("TEXT NOT NULL"), 1},
             text(QStringLiteral("version")),
             text(QStringLiteral("last_check"))},
            {QStringLiteral("id")},
            {{QStringLiteral("name"), QStringLiteral("provider_name")}}};
}

TableDef appProxies()
{
    return {appProxyEntries,
            {text(QStringLiteral("mode"), false),
             text(QStringLiteral("pkg_name"), false),
             {QStringLiteral("flags"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"), std::nullopt}},
            {QStringLiteral("mode"), QStringLiteral("pkg_name")},
            {}};
}

// Profile columns by version: 4 adds test_url, 5 replaces it with populated_headers,
// profile_override and user_override, 6 drops profile_override, and 7 appends pinned. These match
// the migration steps 3 to 6.
std::vector<SchemaVersion> makeVersions()
{
    const ColumnDef populatedHeaders = text(QStringLiteral("populated_headers"));
    const ColumnDef profileOverride = text(QStringLiteral("profile_override"));
    const ColumnDef userOverride = text(QStringLiteral("user_override"));
    return {
        {2, {profiles({})}},
        {3, {profiles({}), geoAssets()}},
        {4, {profiles({text(QStringLiteral("test_url"))}), geoAssets()}},
        {5, {profiles({populatedHeaders, profileOverride, userOverride}), appProxies()}},
        {6, {profiles({populatedHeaders, userOverride}), appProxies()}},
        {7, {profiles({populatedHeaders, userOverride, pinned()}), appProxies()}},
    };
}

} // namespace

// Built once on the first call. Any number without an entry, 1 and 0 included, throws
// out_of_range.
const SchemaVersion &version(int number)
{
    static const std::vector<SchemaVersion> versions = makeVersions();
    for (const SchemaVersion &v : versions)
        if (v.version == number)
            return v;
    throw std::out_of_range("no schema version " + std::to_string(number));
}

} // namespace schema

} // namespace wendrake
