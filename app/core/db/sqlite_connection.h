#pragma once

#include "core/db/db_error.h"
#include "core/db/sql_value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace wendrake {

class SqliteConnection;

// One prepared statement. Every value reaches SQLite through bind(); the SQL text holds only "?" placeholders.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    const QString &sql() const { return m_sql; }

    // Resets the statement and binds `params` to its placeholders, in order.
    DbResult<void> bind(const SqlParams &params);
    // One step: true while a row is ready, false when done.
    DbResult<bool> step();
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    std::shared_ptr<const QStringList> columnNames() const;
    // The current row's value of one column; reads one column at a time.
    SqlValue column(int index) const;
    SqlRow row() const;

    // Tables the statement reads or writes, as SQLite reported them while preparing it.
    const QSet<QString> &readTables() const { return m_reads; }
    const QSet<QString> &writtenTables() const { return m_writes; }

private:
    friend class SqliteConnection;
    SqliteStatement(SqliteConnection *connection, sqlite3_stmt *stmt, QString sql, QSet<QString> reads,
                    QSet<QString> writes);

    SqliteConnection *m_connection = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    QSet<QString> m_reads;
    QSet<QString> m_writes;
    mutable std::shared_ptr<const QStringList> m_names;
};

// A connection to one SQLite file. Not thread-safe: it belongs to the thread that uses it.
class SqliteConnection {
public:
    enum class Mode { ReadWriteCreate, ReadOnly };

    static DbResult<std::unique_ptr<SqliteConnection>> open(const QString &path, Mode mode);
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    ~SqliteConnection();

    // A fresh statement from exactly one SQL statement.
    DbResult<SqliteStatement> prepare(const QString &sql);
    // Runs one statement to its end and returns its rows; `reads` receives the tables it reads.
    DbResult<SqlRows> select(const QString &sql, const SqlParams &params = {}, QSet<QString> *reads = nullptr);
    // Runs one statement to its end and returns the number of rows it changed.
    DbResult<std::int64_t> execute(const QString &sql, const SqlParams &params = {});
    std::int64_t lastInsertRowId() const;

    DbResult<int> userVersion();
    DbResult<void> setUserVersion(int version);
    // Whether `table` has a column named exactly `column`.
    DbResult<bool> columnExists(const QString &table, const QString &column);

    // Runs `body` (returning DbResult<T>) in a transaction, a savepoint when nested; commits when it
    // succeeds and rolls back when it fails.
    template <typename F> auto transaction(F &&body) -> std::invoke_result_t<F>
    {
        if (auto begun = begin(); !begun)
            return std::unexpected(begun.error());
        auto result = body();
        if (result) {
            if (auto committed = commit(); !committed) {
                rollback();
                return std::unexpected(committed.error());
            }
        } else {
            rollback();
        }
        return result;
    }
    bool inTransaction() const;
    // Leaves any transaction the caller left open, discarding its changes.
    void abandonTransaction();

    // The tables changed by committed writes since the last call.
    QSet<QString> takeChangedTables();

    sqlite3 *handle() const { return m_db; }
    SqliteFailure failure(const QString &sql) const;

private:
    friend class SqliteStatement;
    explicit SqliteConnection(sqlite3 *db);

    DbResult<SqliteStatement *> cached(const QString &sql);
    // Steps a cached statement to its end, keeping the rows when asked to.
    DbResult<void> run(const QString &sql, const SqlParams &params, SqlRows *rows, QSet<QString> *reads);
    DbResult<void> begin();
    DbResult<void> commit();
    void rollback();
    void recordChanges(const QSet<QString> &tables);
    static int authorize(void *self, int action, const char *a, const char *b, const char *, const char *);

    sqlite3 *m_db = nullptr;
    struct Capture {
        QSet<QString> reads;
        QSet<QString> writes;
    };
    Capture *m_capture = nullptr;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_cache;
    // Changes of open transaction levels, innermost last; they count once the outermost commits.
    std::vector<QSet<QString>> m_pending;
    QSet<QString> m_changed;
};

} // namespace wendrake
