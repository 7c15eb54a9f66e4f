/*
 * Renders a SqlValue as text for messages, quotes SQL identifiers, and finds a row's values by
 * column name.
 */
#include "core/db/sql_value.h"

namespace wendrake {

QString describe(const SqlValue &v)
{
    struct {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(std::int64_t i) const { return QString::number(i); }
        // Seventeen significant digits are enough to write any double without losing precision.
        QString operator()(double d) const { return QString::number(d, 'g', 17); }
        QString operator()(const QString &s) const { return s; }
        QString operator()(const QByteArray &b) const { return QStringLiteral("blob(%1 bytes)").arg(b.size()); }
    } visitor;
    return std::visit(visitor, v);
}

// Each embedded quote is doubled: a"b becomes "a""b".
QString quoteIdentifier(QStringView name)
{
    QString out;
    out.reserve(name.size() + 2);
    out += u'"';
    for (QChar c : name) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

const QStringList &SqlRow::names() const
{
    static const QStringList none;
    return m_names ? *m_names : none;
}

int SqlRow::indexOf(QStringView name) const
{
    const QStringList &n = names();
    for (int i = 0; i < n.size(); ++i)
        if (n.at(i) == name)
            return i;
    return -1;
}

// An unknown name returns a shared null value, which looks the same as a stored NULL.
const SqlValue &SqlRow::value(QStringView name) const
{
    static const SqlValue null;
    const int i = indexOf(name);
    return i < 0 ? null : m_values[std::size_t(i)];
}

} // namespace wendrake
