#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <variant>

namespace wendrake {

// A statement SQLite refused; `code` is the extended result code.
struct SqliteFailure {
    int code = 0;
    QString message;
    QString sql;
};

// The file was written by a newer build than this one.
struct DbNewerThanAppException {
    int dbVersion = 0;
    int appVersion = 0;
};

// A stored schema version that no step starts from (a negative user_version).
struct UnknownMigration {
    int from = 0;
};

// A partial row the checks before writing refused.
struct InvalidDataException {
    QString column;
    QString message;
};

// A stored value that the table's columns cannot hold (an unknown enumeration name, NULL in a NOT NULL column).
struct RowDecodeError {
    QString column;
    QString message;
};

// A statement sent after close().
struct DbClosed {};

// The opening of the file failed; the cause says why. Sticks to the database object.
struct DbOpeningFailed {};

// A database file could not be copied, moved or removed.
struct DbFileFailure {
    QString path;
    QString message;
};

class DbError {
public:
    using Kind = std::variant<SqliteFailure, DbNewerThanAppException, UnknownMigration, InvalidDataException,
                              RowDecodeError, DbClosed, DbOpeningFailed, DbFileFailure>;

    DbError(Kind kind) : m_kind(std::move(kind)) {}
    DbError(Kind kind, DbError cause)
        : m_kind(std::move(kind)), m_cause(std::make_shared<const DbError>(std::move(cause)))
    {
    }

    const Kind &kind() const { return m_kind; }
    const DbError *cause() const { return m_cause.get(); }

    template <typename K> const K *as() const { return std::get_if<K>(&m_kind); }
    // This error or the first of its causes that is of kind K.
    template <typename K> const K *find() const
    {
        for (const DbError *e = this; e; e = e->cause())
            if (const K *k = e->as<K>())
                return k;
        return nullptr;
    }
    // The innermost cause (this error when it has none).
    const DbError &root() const;

    // The text form; a wrapper's text ends with its cause's.
    QString toString() const;

    friend bool operator==(const DbError &a, const DbError &b);

private:
    Kind m_kind;
    std::shared_ptr<const DbError> m_cause;
};

template <typename T> using DbResult = std::expected<T, DbError>;

bool operator==(const SqliteFailure &a, const SqliteFailure &b);
bool operator==(const DbNewerThanAppException &a, const DbNewerThanAppException &b);
bool operator==(const UnknownMigration &a, const UnknownMigration &b);
bool operator==(const InvalidDataException &a, const InvalidDataException &b);
bool operator==(const RowDecodeError &a, const RowDecodeError &b);
bool operator==(const DbFileFailure &a, const DbFileFailure &b);
inline bool operator==(DbClosed, DbClosed)
{
    return true;
}
inline bool operator==(DbOpeningFailed, DbOpeningFailed)
{
    return true;
}

} // namespace wendrake
