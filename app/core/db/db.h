#pragma once

#include "core/db/db_error.h"
#include "core/db/sql_value.h"
#include "core/db/sqlite_connection.h"
#include "core/db/tables.h"
#include "core/logger/logger.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

class Db;

namespace dbdetail {

template <typename T> struct ReplyState {
    std::optional<DbResult<T>> result;
    std::coroutine_handle<> waiter;
};

// Resumes the awaiting coroutine on the Qt thread once the worker's answer is delivered there.
// Holds a plain pointer and is awaited as a named local: g++ 12 may destroy a temporary with a
// non-trivial destructor in a co_await expression twice.
template <typename T> struct ReplyAwaiter {
    ReplyState<T> *state;
    bool await_ready() const noexcept { return state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    DbResult<T> await_resume() { return std::move(*state->result); }
};

template <typename T> std::function<void()> deliverer(std::shared_ptr<ReplyState<T>> state, DbResult<T> result)
{
    return [state = std::move(state), result = std::move(result)]() mutable {
        state->result = std::move(result);
        if (auto waiter = std::exchange(state->waiter, {}))
            waiter.resume();
    };
}

class Worker;

} // namespace dbdetail

// Statements that run together in one transaction: all are written or none.
class Batch {
public:
    void insert(const ProfileEntriesCompanion &row, InsertMode mode = InsertMode::insert);
    void insert(const AppProxyEntriesCompanion &row, InsertMode mode = InsertMode::insert);
    void execute(QString sql, SqlParams params = {});

    bool isEmpty() const { return m_steps.empty(); }
    std::size_t size() const { return m_steps.size(); }
    // Runs the statements in order inside a transaction on `db`; the first failure rolls all back.
    DbResult<void> runOn(SqliteConnection &db) const;

private:
    std::vector<std::function<DbResult<void>(SqliteConnection &)>> m_steps;
};

// A query that runs again whenever a write through the same Db changes one of the tables it reads.
// Results arrive on the Qt thread; each run emits `emitted` with the result in `latest()`.
class QueryStream : public QObject {
    Q_OBJECT
public:
    ~QueryStream() override;

    const std::optional<DbResult<SqlRows>> &latest() const { return m_latest; }
    const QSet<QString> &tables() const { return m_tables; }
    bool isClosed() const { return m_closed; }

signals:
    void emitted();
    void closed();

private:
    friend class Db;
    QueryStream(Db *db, QString sql, SqlParams params);
    void run();
    void tablesChanged(const QSet<QString> &tables);
    void received(DbResult<SqlRows> rows, QSet<QString> tables);
    void close();

    QPointer<Db> m_db;
    QString m_sql;
    SqlParams m_params;
    QSet<QString> m_tables;
    std::optional<DbResult<SqlRows>> m_latest;
    bool m_running = false;
    bool m_dirty = false;
    bool m_closed = false;
};

// The database: one SQLite file served by one worker thread that owns the connection. Nothing touches
// the disk until the first statement; that statement first opens the file and brings its schema up
// to date. A failure of that opening is the answer to the first and every later statement.
// Call it from the Qt thread; answers come back there.
class Db : public QObject {
    Q_OBJECT
    WENDRAKE_INFRA_LOGGER(Db)
public:
    static constexpr int schemaVersion = 7;
    static QString fileName() { return QStringLiteral("db.sqlite"); }
    // The database file in the application-support directory, asked of the platform each time.
    static QString file();
    // Copies the file and its companions (-wal, -shm, -journal) aside as db.broken.sqlite*, then
    // removes them. Nothing is removed unless every copy succeeded. Close every connection first.
    static DbResult<void> deleteFiles(const QString &file);

    explicit Db(QString filePath, QObject *parent = nullptr);
    ~Db() override;

    const QString &filePath() const { return m_path; }
    bool isClosed() const { return m_closed; }

    const ProfileEntriesTable profileEntries{};
    const AppProxyEntriesTable appProxyEntries{};

    template <typename T> using Job = std::function<DbResult<T>(SqliteConnection &)>;

    // Runs `job` on the worker thread, after the opening and every job sent before it. The job must
    // touch nothing of the Qt thread.
    template <typename T> QCoro::Task<DbResult<T>> run(Job<T> job)
    {
        auto state = std::make_shared<dbdetail::ReplyState<T>>();
        submit([state, job = std::move(job)](DbResult<SqliteConnection *> db) {
            return dbdetail::deliverer<T>(state, db ? job(**db) : DbResult<T>(std::unexpected(db.error())));
        });
        dbdetail::ReplyAwaiter<T> reply{state.get()};
        DbResult<T> result = co_await reply;
        co_return result;
    }
    // `job` inside one transaction, holding the worker until it ends.
    template <typename T> QCoro::Task<DbResult<T>> transaction(Job<T> job)
    {
        return run<T>([job = std::move(job)](SqliteConnection &db) { return db.transaction([&] { return job(db); }); });
    }

    QCoro::Task<DbResult<SqlRows>> select(QString sql, SqlParams params = {});
    // The number of rows changed.
    QCoro::Task<DbResult<std::int64_t>> execute(QString sql, SqlParams params = {});
    QCoro::Task<DbResult<void>> batch(Batch batch);
    std::unique_ptr<QueryStream> watch(QString sql, SqlParams params = {});

    // Closes every query stream, then the connection and its worker; the file can be removed once this
    // completes. A closed Db stays closed: statements then fail with DbClosed.
    QCoro::Task<DbResult<void>> close();

signals:
    // Tables changed by a committed write.
    void tablesChanged(const QSet<QString> &tables);

private:
    friend class QueryStream;
    friend class dbdetail::Worker;
    using Work = std::function<std::function<void()>(DbResult<SqliteConnection *>)>;
    void submit(Work work);
    void changed(const QSet<QString> &tables);
    // The jobs already sent run, then the worker ends; later statements fail with DbClosed.
    void stopAtQuit();

    QString m_path;
    std::unique_ptr<dbdetail::Worker> m_worker;
    std::vector<QPointer<QueryStream>> m_streams;
    bool m_closed = false;
};

} // namespace wendrake
