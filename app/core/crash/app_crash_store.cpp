/*
 * Keeps crash texts as files in a private "app_crashes" folder, one file per recorded text. Until
 * open succeeds, record does nothing. record skips a text equal to the last one and stops after
 * maxPerRun texts. Each file is named by a strictly increasing UTC millisecond stamp and written
 * synced, and then the folder is pruned to its newest files. The free functions all go through one
 * store for the whole process.
 */
#include "core/crash/app_crash_store.h"

#include "core/directories/private_files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace wendrake {

void AppCrashStore::open(const QDir &directory)
{
    const QString path = directory.absoluteFilePath(QStringLiteral("app_crashes"));
    if (makePrivateDir(path) && QFileInfo(path).isDir())
        m_directory = path;
}

QString AppCrashStore::fileNameFor(const QDateTime &utc)
{
    // Example: 2026-12-15T05:13:22.123Z cut to 23 characters drops the Z, leaving
    // 2026-12-15T05:13:22.123. Colons and the dot then become dashes, so the name is valid on
    // every file system and still sorts by time.
    QString stamp = utc.toUTC().toString(Qt::ISODateWithMs).left(23);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    return stamp + QStringLiteral("-logic.txt");
}

namespace {

// The text must be on disk before the hook returns.
bool writeSynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnlyFile))
        return false;
    return file.write(bytes) == bytes.size() && syncToDisk(file);
}

} // namespace

void AppCrashStore::record(const QString &text)
{
    if (!m_directory || m_recorded >= maxPerRun)
        return;
    if (m_lastText == text)
        return;
    // The count rises before the write, so even failed writes use up the per-run allowance.
    ++m_recorded;
    m_lastText = text;
    try {
        QDateTime now = (m_clock ? m_clock() : QDateTime::currentDateTimeUtc()).toUTC();
        // Stamps only move forward. A clock that repeats or steps back yields the last stamp plus
        // 1 ms, and an existing file pushes it further, so names stay unique and in time order.
        if (m_lastTime && now <= *m_lastTime)
            now = m_lastTime->addMSecs(1);
        const QDir dir(*m_directory);
        while (QFileInfo::exists(dir.filePath(fileNameFor(now))))
            now = now.addMSecs(1);
        m_lastTime = now;
        writeSynced(dir.filePath(fileNameFor(now)), text.toUtf8());

        QStringList files;
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden))
            files << info.absoluteFilePath();
        std::sort(files.begin(), files.end());
        // The names sort oldest first, so deleting from the front leaves the newest `kept` files;
        // with 13 files, i runs from 0 to 2 and three are removed.
        for (qsizetype i = 0; i + kept < files.size(); ++i)
            QFile::remove(files[i]);
    } catch (...) {
        // A crash text is best effort; the error is logged already.
    }
}

AppCrashStore &appCrashStore()
{
    static AppCrashStore store;
    return store;
}

void openAppCrashStore(const QDir &directory)
{
    appCrashStore().open(directory);
}

void recordAppCrash(const QString &text)
{
    appCrashStore().record(text);
}

QString crashText(const QString &headline, const std::optional<QString> &stackTrace, const QDateTime &nowUtc)
{
    const QDateTime utc = nowUtc.toUTC();
    // ISO with milliseconds; microseconds are not kept by QDateTime, so they are never shown.
    const QString time = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    return headline + QStringLiteral("\n\ntime: ") + time + QStringLiteral("\n\n") +
           stackTrace.value_or(QStringLiteral("(no stack trace)")) + QLatin1Char('\n');
}

} // namespace wendrake
