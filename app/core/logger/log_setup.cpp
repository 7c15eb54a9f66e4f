/*
 * Wires the root log stream to two sinks: logStart subscribes the in-memory ring, and logAddFile
 * opens a file and subscribes the file sink, each only once. The open path lives in one
 * function-local optional that openLogFile, writeLogLine, reset and logFilePath share; while it is
 * empty, file lines are dropped. Only SEVERE and higher reach the file. writeLinesToFile runs a
 * QSaveFile write on a worker thread and awaits its result.
 */
#include "core/logger/log_setup.h"

#include "core/directories/private_files.h"
#include "core/logger/log_ring.h"
#include "core/logger/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

namespace {
// A file over 1 MiB at open is cut down to its last 256 KiB.
constexpr qint64 kMaxLogSize = 1024 * 1024;
constexpr qint64 kKeptLogSize = 256 * 1024;

std::optional<QString> &openPath()
{
    static std::optional<QString> path;
    return path;
}

void toFile(const LogRecord &record)
{
    if (int(record.level) < int(Level::SEVERE))
        return;
    QString line = formatRecord(record);
    if (record.error) {
        QString error = *record.error;
        // Line feeds in the error text become spaces, so each record stays on one file line.
        error.replace(u'\n', u' ');
        line += QStringLiteral(": ") + error;
    }
    logfile::writeLogLine(line);
}
} // namespace

std::optional<QString> logFilePath()
{
    return openPath();
}

namespace logfile {

bool openLogFile(const QString &path)
{
    // Clearing first means any failed step below leaves the file sink writing nothing.
    openPath().reset();
    const QFileInfo info(path);
    if (!makePrivateDir(info.absolutePath()))
        return false;
    QFile file(path);
    // For example, a 1.5 MiB file is read whole and its last 262144 bytes are passed to
    // writeOwnerOnlyFile.
    if (file.exists() && file.size() > kMaxLogSize) {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray all = file.readAll();
        file.close();
        if (!writeOwnerOnlyFile(path, all.right(kKeptLogSize)))
            return false;
    }
    // Error texts name subscription addresses: the log is its owner's alone, also when made before.
    if (!file.open(QIODevice::Append, ownerOnlyFile) || !restrictToOwner(path))
        return false;
    file.close();
    // The path is set only after every step has succeeded.
    openPath() = path;
    return true;
}

void writeLogLine(const QString &line)
{
    if (!openPath())
        return;
    QFile file(*openPath());
    // The file is reopened for each line; if it fails to open, the line is dropped silently.
    if (!file.open(QIODevice::Append))
        return;
    file.write(line.toUtf8() + '\n');
    file.close();
}

void reset()
{
    openPath().reset();
}

} // namespace logfile

void logStart()
{
    static bool started = false;
    // The level is set on every call, but the ring is subscribed only on the first.
    logroot::setLevel(Level::ALL);
    if (started)
        return;
    started = true;
    logroot::subscribe([](const LogRecord &r) { logRing().add(r); });
}

void logAddFile(const QString &path)
{
    if (!logfile::openLogFile(path))
        return;
    // A later call with another path switches the file without adding a second sink, which would
    // write each line twice.
    static bool subscribed = false;
    if (subscribed)
        return;
    subscribed = true;
    logroot::subscribe(toFile);
}

void logMarkRun(const QString &text)
{
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Writes a blank separator line; like the marker, it is dropped when no file is open.
    logfile::writeLogLine(QString());
    logfile::writeLogLine(QStringLiteral("---- run started ") + when + QStringLiteral("  \u00B7  ") + text +
                          QStringLiteral(" ") + QString(20, u'-'));
}

QCoro::Task<std::expected<void, QString>> writeLinesToFile(QString path, QStringList lines)
{
    auto write = [](QString path, QStringList lines) -> std::expected<void, QString> {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return std::unexpected(file.errorString());
        file.write(lines.join(u'\n').toUtf8());
        if (!file.commit())
            return std::unexpected(file.errorString());
        return {};
    };
    // The lines are moved into the worker, and the expected value comes back through the awaited
    // future.
    co_return co_await QtConcurrent::run(write, path, std::move(lines));
}

} // namespace wendrake
