#include "core/db/db_recovery.h"

#include "core/db/db_provider.h"
#include "core/logger/logger.h"

#include <QObject>
#include <QStringList>

#include <sqlite3.h>

#include <QCoro/QCoroSignal>

#include <memory>

namespace wendrake {

namespace {

// Tells the recovery when the old database's close is over, however long it takes.
class CloseWatch : public QObject {
    Q_OBJECT
public:
    bool done = false;
    DbResult<void> result;
signals:
    void finished();
};

// Runs on its own: it holds the old database until its worker has stopped, so that dropping the
// database never blocks the event loop on a busy worker, and the recovery need not wait for it.
QCoro::Task<void> closeInBackground(std::shared_ptr<Db> db, std::shared_ptr<CloseWatch> watch)
{
    DbResult<void> closed = co_await db->close();
    watch->result = std::move(closed);
    watch->done = true;
    emit watch->finished();
}

// "SELECT 1" opens the file and brings its schema up to date, but reads no page of the tables: a
// file whose header is fine and whose pages are damaged would pass it and fail every later query.
// A quick check reads every page.
QCoro::Task<DbResult<void>> probe(Db &db)
{
    const QString select = QStringLiteral("SELECT 1");
    const SqlParams none;
    auto rows = co_await db.select(select, none);
    if (!rows)
        co_return std::unexpected(rows.error());
    const QString check = QStringLiteral("PRAGMA quick_check(20)");
    auto checked = co_await db.select(check, none);
    if (!checked)
        co_return std::unexpected(checked.error());
    QStringList problems;
    for (const SqlRow &row : *checked)
        if (row.size() > 0 && describe(row.at(0)) != u"ok")
            problems << describe(row.at(0));
    if (!problems.isEmpty())
        co_return std::unexpected(DbError(SqliteFailure{
            SQLITE_CORRUPT, QStringLiteral("the database file is damaged: ") + problems.join(QStringLiteral("; ")),
            check}));
    co_return DbResult<void>{};
}

} // namespace

DbFailureKind dbFailureKind(const DbError &error)
{
    return error.find<DbNewerThanAppException>() ? DbFailureKind::newerThanApp : DbFailureKind::broken;
}

QCoro::Task<DbResult<void>> openDatabase(ProviderContainer &container, DbRecoverySettings settings, AskWipeDb askWipe)
{
    Logger &log = bootLogger();
    std::shared_ptr<Db> old = container.read(dbProvider);
    DbResult<void> probed = co_await probe(*old);
    if (probed)
        co_return DbResult<void>{};

    const DbError error = probed.error();
    if (dbFailureKind(error) == DbFailureKind::newerThanApp)
        log.warning(QStringLiteral("database is newer than this app: ") + error.toString());
    else
        log.error(QStringLiteral("database can not be opened"), error.toString());

    auto asked = askWipe(error);
    co_await asked;
    log.info(QStringLiteral("wiping the database, as the user chose"));

    const QString file = old->filePath();
    auto watch = std::make_shared<CloseWatch>();
    auto closing = closeInBackground(old, watch);
    old.reset();
    if (!watch->done) {
        auto finished = qCoro(watch.get(), &CloseWatch::finished, settings.closeLimit);
        co_await finished;
    }
    if (!watch->done)
        log.warning(QStringLiteral("closing the database failed"),
                    QStringLiteral("not closed within [%1 ms]").arg(settings.closeLimit.count()));
    else if (!watch->result)
        log.warning(QStringLiteral("closing the database failed"), watch->result.error().toString());

    container.invalidate(dbProvider);

    DbSalvage salvage = salvageDb(file, settings.profilesDirectory);
    log.info(QStringLiteral("salvaged %1 profiles and %2 app proxy entries")
                 .arg(salvage.profiles.size())
                 .arg(salvage.appProxy.size()));
    for (const SkippedRow &row : salvage.skipped)
        log.warning(QStringLiteral("a row could not be salvaged [%1]").arg(row.toString()));

    // An old connection that is still closing holds only the damaged file, which is backed up before
    // it is removed; its close finishes on its own. Where the platform refuses to remove an open
    // file, the removal fails and so does the step.
    if (auto removed = Db::deleteFiles(file); !removed)
        co_return std::unexpected(removed.error());

    std::shared_ptr<Db> fresh = container.read(dbProvider);
    DbResult<void> created = co_await probe(*fresh);
    if (!created)
        co_return std::unexpected(created.error());

    auto restore = restoreSalvage(*fresh, std::move(salvage));
    DbResult<RestoreReport> restored = co_await restore;
    if (!restored) {
        log.error(QStringLiteral("adding back the salvaged profiles failed"), restored.error().toString());
        co_return DbResult<void>{};
    }
    for (const SkippedRow &row : restored->skipped)
        log.warning(QStringLiteral("a salvaged row could not be added back [%1]").arg(row.toString()));
    co_return DbResult<void>{};
}

} // namespace wendrake

#include "db_recovery.moc"
