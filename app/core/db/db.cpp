/*
 * Runs all database work on one worker thread that owns the SQLite connection and brings the
 * answers back to the Qt thread. Db::submit creates the Worker on first use; its first job opens
 * the file and prepares the schema, and it then serves each Work in order. Each Work runs against
 * the connection or an error and returns a closure, which the worker posts to the Qt thread. After
 * each job, settle reports the changed tables to Db, which passes them to its QueryStreams so they
 * run again. close shuts the streams first, then the worker.
 */
#include "core/db/db.h"

#include "core/db/migrations.h"
#include "core/directories/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace wendrake {

namespace dbdetail {

namespace {

// Queued on the application object, so fn runs later from the Qt thread's event loop, never inline
// on the calling thread.
void onQtThread(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace

// The thread that owns the connection. Jobs run there one at a time, in the order they were posted;
// the opening is the first of them.
class Worker {
public:
    Worker(Db *db, QString path) : m_db(db), m_path(std::move(path))
    {
        m_thread.reset(QThread::create([this] { loop(); }));
        m_thread->setObjectName(QStringLiteral("db"));
        // The open job is queued before the thread starts, so it always runs before any statement.
        post([this] { open(); });
        m_thread->start();
    }

    ~Worker()
    {
        // Without a stop the loop would wait forever for another job; stop queues the final job
        // that ends the loop, so the wait below can return.
        if (!m_stopping)
            stop();
        m_thread->wait();
    }

    void post(std::function<void()> fn)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(fn));
        }
        m_wake.notify_one();
    }

    void serve(const Db::Work &work)
    {
        std::function<void()> deliver;
        // A failed opening answers every job with that failure; once stop has reset the
        // connection, jobs are answered with DbClosed.
        if (m_failure)
            deliver = work(std::unexpected(*m_failure));
        else if (!m_connection)
            deliver = work(std::unexpected(DbError(DbClosed{})));
        else
            deliver = work(m_connection.get());
        // settle runs before the answer is delivered, so a transaction the job left open is
        // already rolled back by then.
        settle();
        onQtThread(std::move(deliver));
    }

    // Closes the connection after the jobs already posted, then ends the thread.
    void stop(std::function<void()> done = {})
    {
        m_stopping = true;
        // Queued behind the jobs already posted, so they still run; setting m_finished makes loop
        // exit right after this job, and anything posted later stays unrun.
        post([this, done = std::move(done)] {
            m_connection.reset();
            m_finished = true;
            if (done)
                onQtThread(done);
        });
    }

    void wait() { m_thread->wait(); }

private:
    void loop()
    {
        while (!m_finished) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job();
        }
    }

    void open()
    {
        const QString dir = QFileInfo(m_path).absolutePath();
        // A failed directory creation is only logged; the open below reports the real failure if
        // the file cannot be created.
        if (!makePrivateDir(dir))
            Db::loggy().warning(QStringLiteral("could not create the database directory [%1]").arg(dir));
        auto opened = SqliteConnection::open(m_path, SqliteConnection::Mode::ReadWriteCreate);
        if (!opened) {
            fail(opened.error());
            return;
        }
        m_connection = std::move(*opened);
        // A schema failure drops the connection, so later jobs get the opening failure instead of
        // working on a half-migrated database.
        if (auto prepared = dbmigration::prepareSchema(*m_connection); !prepared) {
            m_connection->abandonTransaction();
            m_connection.reset();
            fail(prepared.error());
            return;
        }
        // Tables touched by the migration are discarded so that they are not reported as changes.
        m_connection->takeChangedTables();
        Db::loggy().debug(QStringLiteral("database open [%1]").arg(m_path));
    }

    void fail(const DbError &cause)
    {
        // The cause is wrapped once and kept; serve answers every later job with it.
        m_failure = DbError(DbOpeningFailed{}, cause);
        Db::loggy().warning(QStringLiteral("opening the database failed [%1]").arg(m_path), cause.toString());
    }

    // A job that left a transaction open would hold later jobs inside it: roll it back. Then tell the
    // Qt thread what the job changed.
    void settle()
    {
        if (!m_connection)
            return;
        if (m_connection->inTransaction()) {
            Db::loggy().warning(QStringLiteral("a job left a transaction open; rolled back"));
            m_connection->abandonTransaction();
            m_connection->takeChangedTables();
            return;
        }
        // Only a job that ended cleanly reports changes; the changes of a rolled-back job were
        // discarded just above.
        QSet<QString> tables = m_connection->takeChangedTables();
        if (!tables.isEmpty())
            QMetaObject::invokeMethod(
                m_db, [db = m_db, tables] { db->changed(tables); }, Qt::QueuedConnection);
    }

    Db *m_db;
    QString m_path;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    // Touched on the worker thread only.
    bool m_finished = false;
    std::unique_ptr<SqliteConnection> m_connection;
    std::optional<DbError> m_failure;
};

} // namespace dbdetail

// ---- batch ----

namespace {

template <typename Table, typename Row>
std::function<DbResult<void>(SqliteConnection &)> insertStep(const Row &row, InsertMode mode)
{
    // The row is copied into the step, so the caller's companion may be gone by the time the batch
    // runs.
    return [row, mode](SqliteConnection &db) -> DbResult<void> {
        auto done = Table{}.insert(db, row, mode);
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
}

} // namespace

void Batch::insert(const ProfileEntriesCompanion &row, InsertMode mode)
{
    m_steps.push_back(insertStep<ProfileEntriesTable>(row, mode));
}

void Batch::insert(const AppProxyEntriesCompanion &row, InsertMode mode)
{
    m_steps.push_back(insertStep<AppProxyEntriesTable>(row, mode));
}

void Batch::execute(QString sql, SqlParams params)
{
    m_steps.push_back([sql = std::move(sql), params = std::move(params)](SqliteConnection &db) -> DbResult<void> {
        auto done = db.execute(sql, params);
        if (!done)
            return std::unexpected(done.error());
        return {};
    });
}

DbResult<void> Batch::runOn(SqliteConnection &db) const
{
    // Steps run in the order they were added; the first error ends the lambda and becomes the
    // transaction's result, and the remaining steps do not run.
    return db.transaction([&]() -> DbResult<void> {
        for (const auto &step : m_steps)
            if (auto done = step(db); !done)
                return done;
        return {};
    });
}

// ---- query stream ----

QueryStream::QueryStream(Db *db, QString sql, SqlParams params)
    : m_db(db), m_sql(std::move(sql)), m_params(std::move(params))
{
}

QueryStream::~QueryStream() = default;

void QueryStream::run()
{
    if (!m_db || m_closed)
        return;
    m_running = true;
    m_dirty = false;
    // The job holds a guarded pointer, so a stream destroyed while its query runs just drops the
    // answer.
    m_db->submit([self = QPointer<QueryStream>(this), sql = m_sql,
                  params = m_params](DbResult<SqliteConnection *> db) -> std::function<void()> {
        QSet<QString> tables;
        // On a failed or closed database the stream gets the error as its result, with no tables.
        DbResult<SqlRows> rows =
            db ? (*db)->select(sql, params, &tables) : DbResult<SqlRows>(std::unexpected(db.error()));
        return [self, rows = std::move(rows), tables = std::move(tables)] {
            if (self)
                self->received(rows, tables);
        };
    });
}

void QueryStream::tablesChanged(const QSet<QString> &tables)
{
    if (m_closed)
        return;
    // Before the first answer the tables are not known yet; any change may concern the query.
    const bool concerned = m_tables.isEmpty() ? m_running : m_tables.intersects(tables);
    if (!concerned)
        return;
    // A change during a run is only remembered, never started in parallel; received then runs the
    // query once more, however many changes came in.
    if (m_running)
        m_dirty = true;
    else
        run();
}

void QueryStream::received(DbResult<SqlRows> rows, QSet<QString> tables)
{
    m_running = false;
    if (m_closed)
        return;
    // An empty set, as from a failed run, keeps the tables learned earlier.
    if (!tables.isEmpty())
        m_tables = std::move(tables);
    m_latest = std::move(rows);
    emit emitted();
    if (m_dirty && !m_closed)
        run();
}

void QueryStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}

// ---- database ----

Db::Db(QString filePath, QObject *parent) : QObject(parent), m_path(std::move(filePath))
{
    // The program's Db lives until the process ends; its worker must not still run jobs (and log)
    // while the static objects they use are being destroyed.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Db::stopAtQuit);
}

void Db::stopAtQuit()
{
    const bool stopping = m_closed; // a close() already told the worker to stop
    m_closed = true;
    if (!m_worker)
        return;
    if (!stopping)
        m_worker->stop();
    // Blocks until the worker has run its queued jobs and the thread has ended.
    m_worker->wait();
}

Db::~Db()
{
    // ~Worker stops and joins the thread if no stop was sent before.
    m_closed = true;
    m_worker.reset();
}

void Db::submit(Work work)
{
    if (m_closed) {
        // A closed Db answers with DbClosed and starts no worker; the answer still arrives through
        // the Qt event loop, not inline.
        dbdetail::onQtThread(work(std::unexpected(DbError(DbClosed{}))));
        return;
    }
    if (!m_worker)
        m_worker = std::make_unique<dbdetail::Worker>(this, m_path);
    m_worker->post([worker = m_worker.get(), work = std::move(work)] { worker->serve(work); });
}

void Db::changed(const QSet<QString> &tables)
{
    emit tablesChanged(tables);
    // A stream may be destroyed by a slot of an earlier one: go by guarded pointers.
    const auto streams = m_streams;
    for (const QPointer<QueryStream> &stream : streams)
        if (stream)
            stream->tablesChanged(tables);
}

QCoro::Task<DbResult<SqlRows>> Db::select(QString sql, SqlParams params)
{
    return run<SqlRows>(
        [sql = std::move(sql), params = std::move(params)](SqliteConnection &db) { return db.select(sql, params); });
}

QCoro::Task<DbResult<std::int64_t>> Db::execute(QString sql, SqlParams params)
{
    return run<std::int64_t>(
        [sql = std::move(sql), params = std::move(params)](SqliteConnection &db) { return db.execute(sql, params); });
}

QCoro::Task<DbResult<void>> Db::batch(Batch batch)
{
    return run<void>([batch = std::move(batch)](SqliteConnection &db) { return batch.runOn(db); });
}

std::unique_ptr<QueryStream> Db::watch(QString sql, SqlParams params)
{
    std::unique_ptr<QueryStream> stream(new QueryStream(this, std::move(sql), std::move(params)));
    // Destroyed streams are pruned here, so m_streams does not grow with every watch.
    std::erase_if(m_streams, [](const QPointer<QueryStream> &s) { return s.isNull(); });
    m_streams.emplace_back(stream.get());
    stream->run();
    // A stream made after close is marked closed at once, and received then ignores its single
    // queued DbClosed answer.
    if (m_closed)
        stream->close();
    return stream;
}

QCoro::Task<DbResult<void>> Db::close()
{
    if (m_closed)
        co_return DbResult<void>{};
    m_closed = true;
    // The streams are detached and closed first so that none can start a new query.
    const auto streams = std::exchange(m_streams, {});
    for (const QPointer<QueryStream> &stream : streams)
        if (stream)
            stream->close();
    if (!m_worker)
        co_return DbResult<void>{};

    auto state = std::make_shared<dbdetail::ReplyState<void>>();
    // The final stop job posts the deliverer to the Qt thread, which resumes this coroutine once
    // every earlier job has run.
    m_worker->stop(dbdetail::deliverer<void>(state, {}));
    // The Db may be destroyed while this coroutine waits; the guarded pointer keeps it from
    // touching a dead object.
    QPointer<Db> self(this);
    dbdetail::ReplyAwaiter<void> reply{state.get()};
    DbResult<void> closed = co_await reply;
    // The wait returns promptly, since the stop job has already run and the loop is ending.
    if (self && self->m_worker) {
        self->m_worker->wait();
        self->m_worker.reset();
    }
    co_return closed;
}

} // namespace wendrake
