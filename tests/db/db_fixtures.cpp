/*
 * Opens SQLite files through the C API to build fixtures and read back schema, columns and
 * user_version. Each helper opens its own connection through Handle, which closes it on scope
 * exit. SQL errors are reported as non-fatal test failures, so a test carries on and shows every
 * failure. definitionItems only parses text.
 */
#include "db_fixtures.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace wendrake::test {

namespace {

struct Handle {
    explicit Handle(const QString &path)
    {
        // sqlite3_open creates the file when it is missing.
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
    }
    ~Handle() { sqlite3_close(db); }
    void exec(const QString &sql)
    {
        char *error = nullptr;
        // SQLite allocates the message in `error`; sqlite3_free releases it and does nothing when
        // it is null.
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << (error ? error : "?") << " in " << sql.toStdString();
        sqlite3_free(error);
    }
    std::vector<QStringList> rows(const QString &sql)
    {
        std::vector<QStringList> out;
        sqlite3_stmt *stmt = nullptr;
        // If preparing fails, stmt stays null, the loop is skipped and the result is empty.
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    sqlite3 *db = nullptr;
};

} // namespace

void writeSqlite(const QString &path, const QStringList &statements, int userVersion)
{
    Handle h(path);
    for (const QString &s : statements)
        h.exec(s);
    // user_version is set after all statements, over whatever they set.
    h.exec(QStringLiteral("PRAGMA user_version = %1").arg(userVersion));
}

int userVersionOf(const QString &path)
{
    Handle h(path);
    return h.rows(QStringLiteral("PRAGMA user_version")).at(0).at(0).toInt();
}

std::map<QString, QString> schemaOf(const QString &path)
{
    Handle h(path);
    std::map<QString, QString> out;
    // SQLite's own objects, such as sqlite_sequence or automatic indexes, start with "sqlite_".
    for (const QStringList &row : h.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master")))
        if (!row.at(1).startsWith(QStringLiteral("sqlite_")))
            out[row.at(0) + u' ' + row.at(1)] = row.at(2);
    return out;
}

QStringList columnsOf(const QString &path, const QString &table)
{
    Handle h(path);
    QStringList out;
    for (const QStringList &row : h.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        out << row.at(1);
    return out;
}

QStringList definitionItems(const QString &createSql)
{
    const int open = createSql.indexOf(u'(');
    const int close = createSql.lastIndexOf(u')');
    QStringList items;
    QString current;
    int depth = 0;
    // Depth counts nested parentheses so commas inside them stay in an item; "(a INT, b
    // DECIMAL(10,2), PRIMARY KEY (a))" gives "PRIMARY KEY (a)", "a INT", "b DECIMAL(10,2)" after
    // sorting.
    for (int i = open + 1; i < close; ++i) {
        const QChar c = createSql.at(i);
        if (c == u'(')
            ++depth;
        if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            items << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    items << current.trimmed();
    // Sorting lets two definitions compare equal whatever the order of their columns.
    items.sort();
    return items;
}

} // namespace wendrake::test
