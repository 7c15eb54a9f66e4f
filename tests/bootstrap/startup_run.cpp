/*
 * Runs the program once through bootstrap_probe as a child process, inside a fresh temporary home
 * that is removed with the object. The constructor points the user directories there; setEnv and
 * the write helpers must be called before start, which runs the probe and keeps its exit code,
 * merged output and log lines. The log lines are then queried by steps, line and has, and
 * dbVersion reads the database that the run left in the base directory.
 */
#include "startup_run.h"

#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>

namespace wendrake::test {

// The environment copies the system one, then moves home and the XDG directories into the
// temporary home so nothing on the host is touched. Rendering is offscreen in software, and the
// session bus address and DEVCORE_FAULTS are dropped so they are not inherited.
StartupRun::StartupRun() : m_env(QProcessEnvironment::systemEnvironment())
{
    const QString home = m_home.path();
    QDir(home).mkpath(QStringLiteral("run"));
    // Owner-only permissions, which the XDG runtime-directory rules require.
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_env.remove(QStringLiteral("DEVCORE_FAULTS"));
}

void StartupRun::writeBase(const QString &name, const QByteArray &content) const
{
    QDir().mkpath(baseDir());
    writeFile(basePath(name), content);
}

bool StartupRun::start(QStringList probeOptions, QStringList programArguments)
{
    const QString logFile = m_home.filePath(QStringLiteral("probe.log"));
    QProcess probe;
    probe.setProcessEnvironment(m_env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("--log"), logFile};
    args += probeOptions;
    if (!programArguments.isEmpty())
        args += QStringList{QStringLiteral("--")} + programArguments;
    probe.start(QDir(devcoreBinDir()).filePath(QStringLiteral("bootstrap_probe")), args);
    // Waits up to 90 s, longer than the probe's own 60 s give-up, so a timeout here means the
    // probe itself hung; it is then killed and given 5 s to end.
    const bool ended = probe.waitForFinished(90000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    m_output = QString::fromUtf8(probe.readAll());
    // -1 when the probe crashed or was killed, so that case cannot pass for a normal exit code.
    m_exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    // The log is read even after a timeout; empty lines are dropped.
    m_lines = QString::fromUtf8(readFile(logFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ended;
}

QStringList StartupRun::steps() const
{
    // Captures the text inside the brackets, e.g. "initializing [db]" gives "db".
    static const QRegularExpression pattern(QStringLiteral("initializing \\[([^\\]]+)\\]"));
    QStringList names;
    for (const QString &l : m_lines)
        if (const auto m = pattern.match(l); m.hasMatch())
            names.append(m.captured(1));
    return names;
}

// Only the first matching line is returned.
std::optional<QString> StartupRun::line(const QString &text) const
{
    for (const QString &l : m_lines)
        if (l.contains(text))
            return l;
    return std::nullopt;
}

int StartupRun::dbVersion(const QString &file) const
{
    const QString path = basePath(file);
    if (!QFileInfo::exists(path))
        return -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    int version = -1;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return version;
}

} // namespace wendrake::test
