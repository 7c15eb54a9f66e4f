#pragma once

#include "core/db/db.h"
#include "support/test_support.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

// Helpers that make and inspect SQLite files with the C API directly, apart from the layer under test.
namespace wendrake::test {

// Runs each statement on a new or existing file and sets its user_version.
void writeSqlite(const QString &path, const QStringList &statements, int userVersion);
int userVersionOf(const QString &path);
// sqlite_master as "type name" -> sql, without SQLite's own objects.
std::map<QString, QString> schemaOf(const QString &path);
QStringList columnsOf(const QString &path, const QString &table);

// The items of a CREATE TABLE text between its outer parentheses, split at the top-level commas.
QStringList definitionItems(const QString &createSql);

// Awaits a statement and fails the test with the error's text when it failed.
template <typename T> T ok(QCoro::Task<DbResult<T>> task)
{
    auto result = run(std::move(task));
    if (!result) {
        ADD_FAILURE() << result.error().toString().toStdString();
        if constexpr (!std::is_void_v<T>)
            return T{};
        else
            return;
    }
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

inline IsoDateTime utcAt(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                         int micros = 0)
{
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return {time_point_cast<microseconds>(date) + hours{hour} + minutes{minute} + seconds{second} +
                microseconds{micros},
            true};
}
inline IsoDateTime localOf(IsoDateTime value)
{
    value.isUtc = false;
    return value;
}

inline QString text(const SqlRow &row, QStringView column)
{
    const auto *s = std::get_if<QString>(&row.value(column));
    return s ? *s : QString();
}

} // namespace wendrake::test

namespace wendrake {
inline void PrintTo(const ProfileEntry &e, std::ostream *out)
{
    *out << e.toString().toStdString();
}
inline void PrintTo(const AppProxyEntry &e, std::ostream *out)
{
    *out << e.toString().toStdString();
}
inline void PrintTo(const DbError &e, std::ostream *out)
{
    *out << e.toString().toStdString();
}
} // namespace wendrake
