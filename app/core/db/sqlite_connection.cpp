/*
 * Wraps the SQLite C API in a connection that owns one database handle and the statements prepared
 * on it. While a statement is being prepared, an authorizer hook records which tables it reads and
 * writes. When a step of a writing statement changes rows, those tables are filed under the
 * innermost open transaction level. Committing the outermost level moves them into the set that
 * takeChangedTables() hands out. select() and execute() go through a per-connection cache of
 * prepared statements keyed by SQL text; each call binds, steps to the end and resets. Nested
 * transaction() calls map to BEGIN for the outermost level and to numbered savepoints inside it.
 */
#include "core/db/sqlite_connection.h"

#include "core/directories/private_files.h"

#include <QDir>

#include <sqlite3.h>

#include <mutex>

namespace wendrake {

namespace {

// SQLite reads its temporary-file directory from a process-wide variable, set once before any file opens.
void setTemporaryDirectoryOnce()
{
    // call_once runs the body a single time even when several threads open databases at once; a
    // directory that something else already set is kept.
    static std::once_flag once;
    std::call_once(once, [] {
        const QString temp = QDir::tempPath();
        // sqlite3_mprintf allocates with SQLite's own allocator, which is how the engine expects
        // this variable to be filled.
        if (!temp.isEmpty() && !sqlite3_temp_directory)
            sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(temp).toUtf8().constData());
    });
}

// When no message is given, as when open fails before any handle exists, the engine's generic text
// for the code is used instead.
SqliteFailure failureOf(int code, const char *message, const QString &sql)
{
    return SqliteFailure{code, QString::fromUtf8(message ? message : sqlite3_errstr(code)), sql};
}

// The engine gives its journal files the mode of the database file: made owner-only first, all are.
// Best effort: where the file cannot be made, the engine's own open says why.
void keepPrivate(const QString &path)
{
    ensurePrivateFile(path);
    for (const char *companion : {"-wal", "-shm", "-journal"})
        restrictToOwner(path + QLatin1String(companion));
}

// Accepts only what may trail the single statement: spaces, tabs, line breaks and semicolons; a
// null tail counts as empty. A second statement, or even a trailing comment, makes it false.
bool onlyWhitespace(const char *tail)
{
    for (; tail && *tail; ++tail)
        if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';')
            return false;
    return true;
}

} // namespace

// ---- statement ----

SqliteStatement::SqliteStatement(SqliteConnection *connection, sqlite3_stmt *stmt, QString sql, QSet<QString> reads,
                                 QSet<QString> writes)
    : m_connection(connection), m_stmt(stmt), m_sql(std::move(sql)), m_reads(std::move(reads)),
      m_writes(std::move(writes))
{
}

// The source's handle is nulled so that only one object finalizes it; the connection pointer is
// copied, since both objects belong to the same connection.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_connection(other.m_connection), m_stmt(std::exchange(other.m_stmt, nullptr)), m_sql(std::move(other.m_sql)),
      m_reads(std::move(other.m_reads)), m_writes(std::move(other.m_writes)), m_names(std::move(other.m_names))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        // The statement this object held is finalized before it takes the other's;
        // sqlite3_finalize on null does nothing.
        sqlite3_finalize(m_stmt);
        m_connection = other.m_connection;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
        m_reads = std::move(other.m_reads);
        m_writes = std::move(other.m_writes);
        m_names = std::move(other.m_names);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

DbResult<void> SqliteStatement::bind(const SqlParams &params)
{
    // A statement that was stepped must be reset before it accepts new bindings; clearing drops
    // the previous run's values so none carry over.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    // For example, "SELECT ?, ?" given three values fails with SQLITE_RANGE and "the statement
    // takes 2 values, 3 were given", before anything is bound.
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (expected != int(params.size()))
        return std::unexpected(DbError(SqliteFailure{
            SQLITE_RANGE,
            QStringLiteral("the statement takes %1 values, %2 were given").arg(expected).arg(params.size()), m_sql}));
    for (int i = 0; i < int(params.size()); ++i) {
        // SQLite numbers placeholders from 1, while the parameter list counts from 0.
        const int index = i + 1;
        const SqlValue &v = params[std::size_t(i)];
        int rc = SQLITE_OK;
        if (isNull(v)) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else if (const auto *n = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(m_stmt, index, *n);
        } else if (const auto *d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(m_stmt, index, *d);
        } else if (const auto *s = std::get_if<QString>(&v)) {
            // With the explicit length, embedded NUL characters are kept.
            const QByteArray utf8 = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed at the end
            // of this branch.
            rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else if (const auto *b = std::get_if<QByteArray>(&v)) {
            // An empty array is bound as a zero-length blob, so it is stored as an empty BLOB
            // rather than as NULL.
            rc = b->isEmpty()
                     ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                     : sqlite3_bind_blob64(m_stmt, index, b->constData(), sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
        }
        // The connection's last error describes the bind that failed; the remaining values are not
        // bound.
        if (rc != SQLITE_OK)
            return std::unexpected(DbError(m_connection->failure(m_sql)));
    }
    return {};
}

DbResult<bool> SqliteStatement::step()
{
    sqlite3 *db = m_connection->m_db;
    // The handle's total change count is compared before and after the step. A write that matched
    // no rows leaves it unchanged, so no table is recorded for it.
    const auto before = sqlite3_total_changes64(db);
    const int rc = sqlite3_step(m_stmt);
    if (sqlite3_total_changes64(db) != before && !m_writes.isEmpty())
        m_connection->recordChanges(m_writes);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own error; reset() would report it again on the next use.
    DbError error(m_connection->failure(m_sql));
    // Without this reset, the same error would come back from the next reset or bind.
    sqlite3_reset(m_stmt);
    return std::unexpected(std::move(error));
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

std::shared_ptr<const QStringList> SqliteStatement::columnNames() const
{
    // The names are built once per statement and then shared by every row it returns, so rows do
    // not each copy them.
    if (!m_names) {
        QStringList names;
        for (int i = 0; i < columnCount(); ++i)
            names << columnName(i);
        m_names = std::make_shared<const QStringList>(std::move(names));
    }
    return m_names;
}

SqlValue SqliteStatement::column(int index) const
{
    // The default branch covers SQLITE_NULL.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, index);
    case SQLITE_TEXT: {
        // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of
        // the UTF-8 text just fetched.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, index));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, index));
    }
    default:
        return std::monostate{};
    }
}

SqlRow SqliteStatement::row() const
{
    const int n = columnCount();
    std::vector<SqlValue> values;
    values.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        values.push_back(column(i));
    return SqlRow(columnNames(), std::move(values));
}

// ---- connection ----

SqliteConnection::SqliteConnection(sqlite3 *db) : m_db(db)
{
    // Extended result codes give finer failure codes. The authorizer receives this as user data,
    // so the static callback can find its connection.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_set_authorizer(m_db, &SqliteConnection::authorize, this);
}

SqliteConnection::~SqliteConnection()
{
    // The cached statements are finalized before the handle is closed; otherwise sqlite3_close_v2
    // would leave the handle open until they are.
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

namespace {
// How long, in milliseconds, a statement waits on a locked file before it fails with a busy error.
constexpr int kBusyTimeoutMs = 5000;
}

DbResult<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const QString &path, Mode mode)
{
    setTemporaryDirectoryOnce();
    // NOMUTEX leaves the handle without SQLite's internal locking, which fits a connection used by
    // one thread. ReadOnly never creates the file.
    const int flags = SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX |
                      (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Only the mode that may create the file prepares it before the engine opens it.
    if (mode == Mode::ReadWriteCreate)
        keepPrivate(path);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QDir::toNativeSeparators(path).toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle whose message explains the failure, so the
        // message is read from it before it is closed; sqlite3_close_v2 on null does nothing. The
        // path is appended, as in "unable to open database file [/data/app.db]".
        SqliteFailure f = failureOf(rc, db ? sqlite3_errmsg(db) : nullptr, QString());
        f.message += QStringLiteral(" [") + path + u']';
        sqlite3_close_v2(db);
        return std::unexpected(DbError(std::move(f)));
    }
    // Another reader of the file (a backup, an inspector) holds its lock only briefly; wait for it
    // on the database's worker rather than fail the statement at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(db));
}

SqliteFailure SqliteConnection::failure(const QString &sql) const
{
    // Uses the extended code of the handle's last failed call, together with that call's message.
    return failureOf(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db), sql);
}

int SqliteConnection::authorize(void *self, int action, const char *a, const char *, const char *, const char *)
{
    auto *connection = static_cast<SqliteConnection *>(self);
    Capture *capture = connection->m_capture;
    // Only prepare() sets m_capture, so at other times the hook allows everything without
    // recording. Names starting with "sqlite_" are the engine's own tables. The hook never denies
    // an action.
    if (!capture || !a || qstrncmp(a, "sqlite_", 7) == 0)
        return SQLITE_OK;
    switch (action) {
    // For these four actions, SQLite passes the table name as the first text argument.
    case SQLITE_READ:
        capture->reads.insert(QString::fromUtf8(a));
        break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        capture->writes.insert(QString::fromUtf8(a));
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

DbResult<SqliteStatement> SqliteConnection::prepare(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    Capture capture;
    // The authorizer writes into this local only for the duration of this one prepare. It is
    // detached right after, so callbacks made later never reach the destroyed local.
    m_capture = &capture;
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    m_capture = nullptr;
    if (rc != SQLITE_OK) {
        DbError error(failure(sql));
        sqlite3_finalize(stmt);
        return std::unexpected(std::move(error));
    }
    // stmt is null when the text holds no statement at all, such as empty text or only a comment.
    if (!stmt || !onlyWhitespace(tail)) {
        sqlite3_finalize(stmt);
        return std::unexpected(DbError(
            SqliteFailure{SQLITE_MISUSE, QStringLiteral("exactly one SQL statement is prepared at a time"), sql}));
    }
    return SqliteStatement(this, stmt, sql, std::move(capture.reads), std::move(capture.writes));
}

DbResult<SqliteStatement *> SqliteConnection::cached(const QString &sql)
{
    // A hit returns the statement already prepared for exactly this text, including its recorded
    // tables.
    if (auto it = m_cache.find(sql); it != m_cache.end())
        return it.value().get();
    auto prepared = prepare(sql);
    if (!prepared)
        return std::unexpected(prepared.error());
    // Statements built from varying text would grow the cache without bound.
    if (m_cache.size() >= 128)
        m_cache.clear();
    // The shared_ptr keeps each statement at a fixed address when the hash grows, so the returned
    // pointer stays valid until the cache is cleared or the connection is destroyed.
    auto shared = std::make_shared<SqliteStatement>(std::move(*prepared));
    m_cache.insert(sql, shared);
    return shared.get();
}

DbResult<void> SqliteConnection::run(const QString &sql, const SqlParams &params, SqlRows *rows, QSet<QString> *reads)
{
    auto stmt = cached(sql);
    if (!stmt)
        return std::unexpected(stmt.error());
    SqliteStatement &s = **stmt;
    // The tables are reported before binding, so they are filled in even when the run then fails.
    if (reads)
        *reads = s.readTables();
    if (auto bound = s.bind(params); !bound)
        return bound;
    for (;;) {
        auto more = s.step();
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            break;
        if (rows)
            rows->push_back(s.row());
    }
    // Resetting after the last row leaves the statement ready to run again from the start.
    s.reset();
    return {};
}

DbResult<SqlRows> SqliteConnection::select(const QString &sql, const SqlParams &params, QSet<QString> *reads)
{
    SqlRows rows;
    if (auto done = run(sql, params, &rows, reads); !done)
        return std::unexpected(done.error());
    return rows;
}

DbResult<std::int64_t> SqliteConnection::execute(const QString &sql, const SqlParams &params)
{
    if (auto done = run(sql, params, nullptr, nullptr); !done)
        return std::unexpected(done.error());
    // sqlite3_changes64 gives the number of rows changed by the most recent INSERT, UPDATE or
    // DELETE on this handle.
    return sqlite3_changes64(m_db);
}

std::int64_t SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

DbResult<int> SqliteConnection::userVersion()
{
    auto rows = select(QStringLiteral("PRAGMA user_version"));
    if (!rows)
        return std::unexpected(rows.error());
    // No row, or a value that is not an integer, reads as version 0.
    if (rows->empty())
        return 0;
    const auto *v = std::get_if<std::int64_t>(&rows->front().at(0));
    return v ? int(*v) : 0;
}

DbResult<void> SqliteConnection::setUserVersion(int version)
{
    // A pragma takes no bound values; the number is formatted from an int.
    auto done = execute(QStringLiteral("pragma user_version = %1").arg(version));
    if (!done)
        return std::unexpected(done.error());
    return {};
}

DbResult<bool> SqliteConnection::columnExists(const QString &table, const QString &column)
{
    // table_info returns one row per column, with its name in "name". An unknown table returns no
    // rows and so gives false. The comparison is case-sensitive.
    auto rows = select(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + QStringLiteral(");"));
    if (!rows)
        return std::unexpected(rows.error());
    for (const SqlRow &row : *rows)
        if (const auto *name = std::get_if<QString>(&row.value(u"name")); name && *name == column)
            return true;
    return false;
}

bool SqliteConnection::inTransaction() const
{
    // SQLite leaves autocommit mode while a transaction is open.
    return !sqlite3_get_autocommit(m_db);
}

DbResult<void> SqliteConnection::begin()
{
    // The first level runs BEGIN; the next runs "SAVEPOINT s1", the one after that "SAVEPOINT s2",
    // numbered by how many levels were already open.
    const QString sql =
        m_pending.empty() ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT s%1").arg(m_pending.size());
    if (auto done = execute(sql); !done)
        return std::unexpected(done.error());
    m_pending.emplace_back();
    return {};
}

DbResult<void> SqliteConnection::commit()
{
    const QString sql =
        m_pending.size() == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE s%1").arg(m_pending.size() - 1);
    if (auto done = execute(sql); !done)
        return std::unexpected(done.error());
    // The committed level's tables move to the enclosing level, or to m_changed once the outermost
    // level has committed.
    QSet<QString> tables = std::move(m_pending.back());
    m_pending.pop_back();
    recordChanges(tables);
    return {};
}

void SqliteConnection::rollback()
{
    if (m_pending.empty())
        return;
    // Some errors end the transaction inside SQLite already; then there is nothing to roll back.
    if (inTransaction()) {
        // The outermost level rolls back everything. An inner level rolls back to its savepoint
        // and then releases it, so the savepoint does not stay on SQLite's stack.
        if (m_pending.size() == 1) {
            execute(QStringLiteral("ROLLBACK"));
        } else {
            const auto name = QStringLiteral("s%1").arg(m_pending.size() - 1);
            execute(QStringLiteral("ROLLBACK TO ") + name);
            execute(QStringLiteral("RELEASE ") + name);
        }
    }
    m_pending.pop_back();
    // If SQLite has already ended the whole transaction, every outer level is gone as well. For
    // example, with two levels open and the transaction ended by an error, the inner level is
    // popped here and the outer level is cleared.
    if (!inTransaction())
        m_pending.clear();
}

void SqliteConnection::abandonTransaction()
{
    // A single ROLLBACK also discards every savepoint inside the transaction.
    if (inTransaction())
        execute(QStringLiteral("ROLLBACK"));
    m_pending.clear();
}

void SqliteConnection::recordChanges(const QSet<QString> &tables)
{
    // With no transaction open, the tables count as changed at once; otherwise they wait in the
    // innermost level until that level commits.
    QSet<QString> &into = m_pending.empty() ? m_changed : m_pending.back();
    for (const QString &t : tables)
        if (!into.contains(t))
            into.insert(t);
}

QSet<QString> SqliteConnection::takeChangedTables()
{
    // Returns the accumulated set and leaves it empty, so each change is reported once.
    return std::exchange(m_changed, {});
}

} // namespace wendrake
