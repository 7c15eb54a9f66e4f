/*
 * Gives each failure kind of the database layer its equality and turns a DbError chain into text.
 * Errors nest through a shared cause pointer: equality compares the kinds level by level down the
 * chain, root() follows the chain to its innermost error, and toString() joins each level's text
 * with ": " from outer to inner.
 */
#include "core/db/db_error.h"

namespace wendrake {

bool operator==(const SqliteFailure &a, const SqliteFailure &b)
{
    return a.code == b.code && a.message == b.message && a.sql == b.sql;
}
bool operator==(const DbNewerThanAppException &a, const DbNewerThanAppException &b)
{
    return a.dbVersion == b.dbVersion && a.appVersion == b.appVersion;
}
bool operator==(const UnknownMigration &a, const UnknownMigration &b)
{
    return a.from == b.from;
}
bool operator==(const InvalidDataException &a, const InvalidDataException &b)
{
    return a.column == b.column && a.message == b.message;
}
bool operator==(const RowDecodeError &a, const RowDecodeError &b)
{
    return a.column == b.column && a.message == b.message;
}

bool operator==(const DbFileFailure &a, const DbFileFailure &b)
{
    return a.path == b.path && a.message == b.message;
}

bool operator==(const DbError &a, const DbError &b)
{
    // Variant equality first requires the same alternative, then calls that alternative's own
    // operator== declared in the header.
    if (!(a.m_kind == b.m_kind))
        return false;
    // Both chains must end at the same depth: an error with a cause never equals one without.
    if (!a.m_cause || !b.m_cause)
        return !a.m_cause && !b.m_cause;
    return *a.m_cause == *b.m_cause;
}

const DbError &DbError::root() const
{
    const DbError *e = this;
    // Loops until cause() returns null, so an error with no cause is its own root.
    while (e->cause())
        e = e->cause();
    return *e;
}

QString DbError::toString() const
{
    struct {
        QString operator()(const SqliteFailure &f) const
        {
            QString s = QStringLiteral("SqliteException(%1): %2").arg(f.code).arg(f.message);
            // The statement goes on a line of its own only when one was recorded with the failure.
            if (!f.sql.isEmpty())
                s += QStringLiteral("\n  Causing statement: ") + f.sql;
            return s;
        }
        QString operator()(const DbNewerThanAppException &e) const
        {
            return QStringLiteral("DbNewerThanAppException(db schema v%1, app schema v%2)")
                .arg(e.dbVersion)
                .arg(e.appVersion);
        }
        QString operator()(const UnknownMigration &e) const
        {
            return QStringLiteral("Unknown migration from %1").arg(e.from);
        }
        QString operator()(const InvalidDataException &e) const
        {
            return QStringLiteral("InvalidDataException: %1: %2").arg(e.column, e.message);
        }
        QString operator()(const RowDecodeError &e) const
        {
            return QStringLiteral("unreadable value in %1: %2").arg(e.column, e.message);
        }
        QString operator()(DbClosed) const { return QStringLiteral("the database is closed"); }
        QString operator()(DbOpeningFailed) const { return QStringLiteral("the database could not be opened"); }
        QString operator()(const DbFileFailure &e) const { return QStringLiteral("%1 [%2]").arg(e.message, e.path); }
    } visitor;
    // std::visit picks the overload for the held alternative; a DbClosed wrapping a SqliteFailure
    // of code 5 with message "m" gives "the database is closed: SqliteException(5): m".
    QString text = std::visit(visitor, m_kind);
    if (m_cause)
        text += QStringLiteral(": ") + m_cause->toString();
    return text;
}

} // namespace wendrake
