#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace wendrake {

// One SQLite value as it is stored: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;
// Values bound to the "?" placeholders of a statement, in order.
using SqlParams = std::vector<SqlValue>;

inline bool isNull(const SqlValue &v)
{
    return std::holds_alternative<std::monostate>(v);
}

// A text for messages and text forms; not SQL.
QString describe(const SqlValue &v);

// "name" with embedded quotes doubled, for table and column names built by the code.
QString quoteIdentifier(QStringView name);

// A result row; columns keep the statement's order and are looked up by name.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values)
        : m_names(std::move(names)), m_values(std::move(values))
    {
    }

    int size() const { return int(m_values.size()); }
    const QStringList &names() const;
    const SqlValue &at(int index) const { return m_values.at(std::size_t(index)); }
    bool has(QStringView name) const { return indexOf(name) >= 0; }
    // The value of the first column of that name; a missing column reads as NULL.
    const SqlValue &value(QStringView name) const;
    int indexOf(QStringView name) const;

    friend bool operator==(const SqlRow &a, const SqlRow &b)
    {
        return a.names() == b.names() && a.m_values == b.m_values;
    }

private:
    std::shared_ptr<const QStringList> m_names;
    std::vector<SqlValue> m_values;
};

using SqlRows = std::vector<SqlRow>;

} // namespace wendrake

namespace wendrake {

// An SQL expression written by the code, with its values bound like any other.
struct SqlExpression {
    QString sql;
    SqlParams params;

    friend bool operator==(const SqlExpression &, const SqlExpression &) = default;
};

} // namespace wendrake
