// The real program in a temporary home: a later start hands its link to the running one and
// ends, a start at login beside it ends at once, two first starts leave one, a killed instance
// does not block the next start, and SIGTERM ends the program cleanly. Where app's side must be
// seen, the first instance is the probe: the same run with app's log written out.
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// A temporary home with the XDG directories redirected, the offscreen platform and Quick's
// software backend; programs started from it are killed on destruction if still running.
class ProgramHome {
public:
    ProgramHome() : m_env(QProcessEnvironment::systemEnvironment())
    {
        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        // XDG_RUNTIME_DIR must be owned by the user and accessible only to them (0700).
        QFile::setPermissions(path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // With the variable removed, the programs find no session bus through the environment.
        m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_env.remove(QStringLiteral("DEVCORE_FAULTS"));
        // Only launcher_probe writes to this file.
        m_env.insert(QStringLiteral("WENDRAKE_PROBE_LOG"), path(QStringLiteral("probe.log")));
    }
    ~ProgramHome()
    {
        for (auto &p : m_programs)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }

    QString path(const QString &name) const { return m_home.filePath(name); }
    // The data directory under XDG_DATA_HOME where writePreferences puts preferences.json.
    QString basePath(const QString &name) const { return path(QStringLiteral("data/Wendrake/Wendrake/") + name); }
    QString socketPath() const
    {
        // One socket per effective user id, inside the runtime directory.
        return path(QStringLiteral("run/Wendrake-%1.socket").arg(::geteuid()));
    }
    void writePreferences(const QByteArray &json) const
    {
        QDir().mkpath(basePath(QString()));
        writeFile(basePath(QStringLiteral("preferences.json")), json);
    }

    QProcess &start(const QStringList &arguments, const QString &name = QStringLiteral("Wendrake"))
    {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(m_env);
        // Merged channels let readAll return stdout and stderr together for failure messages.
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(QDir(devcoreBinDir()).filePath(name), arguments);
        EXPECT_TRUE(program->waitForStarted());
        // The QProcess lives behind a unique_ptr, so the returned reference survives the vector
        // growing.
        m_programs.push_back(std::move(program));
        return *m_programs.back();
    }

    // Whether a running instance takes connections on the socket.
    bool listening() const
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        // A socket file with no instance behind it fails to connect, as after a kill.
        const bool up = probe.waitForConnected(1000);
        probe.abort();
        return up;
    }
    bool waitListening() const
    {
        // 90 s allows a slow first start.
        return waitUntil([this] { return listening(); }, 90s);
    }

    // What the probe saw of app.
    QString log() const { return QString::fromUtf8(readFile(path(QStringLiteral("probe.log")))); }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

bool endedWith(QProcess &program, int code, std::chrono::milliseconds limit)
{
    const bool ended = waitUntil([&] { return program.state() == QProcess::NotRunning; }, limit);
    // True only if the program ended within the limit, normally, with the given code; a crash
    // fails even with a matching code.
    return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == code;
}

} // namespace

TEST(LauncherProgram, ALaterStartHandsOverItsLinkAndTheFirstShowsItsWindow)
{
    ProgramHome home;
    // A silent start keeps the window hidden (minimised where there is no tray): only the
    // hand-over shows it.
    home.writePreferences(R"({"intro_completed": true, "silent_start": true})");
    // The first instance is the probe, so its log shows what app does.
    QProcess &first = home.start({}, QStringLiteral("launcher_probe"));
    ASSERT_TRUE(home.waitListening()) << first.readAll().toStdString();
    ASSERT_TRUE(home.log().contains(QLatin1String("probe: started")));
    EXPECT_TRUE(home.log().contains(QRegularExpression(QStringLiteral("probe: malloc from .*libmimalloc"))))
        << home.log().toStdString();
    EXPECT_TRUE(home.log().contains(QLatin1String("probe: freed memory kept 2000 ms"))) << home.log().toStdString();
    // With silent start the window has not been shown yet.
    EXPECT_FALSE(home.log().contains(QLatin1String("probe: window shown")));

    const QString link = QStringLiteral("wendrake://import/http%3A%2F%2F127.0.0.1%3A9%2Fsub#later");
    QProcess &second = home.start({link});
    // The later start hands over its link and exits 0.
    EXPECT_TRUE(endedWith(second, 0, 30s)) << second.readAll().toStdString();
    EXPECT_TRUE(waitUntil([&] { return home.log().contains(QLatin1String("a later start handed over 1 link(s)")); }, 30s))
        << home.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return home.log().contains(QLatin1String("probe: window shown")); }, 30s));
    // The link waited for the window and is offered on it.
    EXPECT_TRUE(waitUntil([&] { return home.log().contains(QLatin1String("add profile from a deep link")); }, 30s))
        << home.log().toStdString();

    QProcess &atLogin = home.start({QStringLiteral("--autostart")});
    // The --autostart start ends with 0 without sending anything: the hand-over count stays 1 and
    // the first keeps running.
    EXPECT_TRUE(endedWith(atLogin, 0, 30s));
    drainEvents();
    EXPECT_EQ(home.log().count(QLatin1String("a later start handed over")), 1) << "nothing was sent at login";
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    // SIGTERM ends the first with code 0, and the session end is logged exactly once.
    EXPECT_TRUE(endedWith(first, 0, 30s)) << first.readAll().toStdString();
    EXPECT_EQ(home.log().count(QLatin1String("windows ends the session, exiting")), 1);
}

TEST(LauncherProgram, TwoFirstStartsLeaveOneAndAKilledOneBlocksNothing)
{
    ProgramHome home;
    QProcess &a = home.start({});
    QProcess &b = home.start({});
    // The two race; whichever ends first gave way and must exit normally with 0.
    ASSERT_TRUE(waitUntil([&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; }, 90s));
    QProcess &gaveWay = a.state() == QProcess::NotRunning ? a : b;
    QProcess &running = a.state() == QProcess::NotRunning ? b : a;
    EXPECT_EQ(gaveWay.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gaveWay.exitCode(), 0);
    ASSERT_TRUE(home.waitListening());
    EXPECT_EQ(running.state(), QProcess::Running);

    // QProcess::kill sends SIGKILL, so no cleanup runs: the socket file stays with no one
    // listening.
    running.kill();
    running.waitForFinished(10000);
    ASSERT_TRUE(QFileInfo::exists(home.socketPath())) << "a killed instance leaves its socket";
    EXPECT_FALSE(home.listening());

    // The next start is not blocked by the stale socket and comes up listening.
    QProcess &next = home.start({});
    ASSERT_TRUE(home.waitListening()) << next.readAll().toStdString();
    EXPECT_EQ(next.state(), QProcess::Running);
    // terminate sends SIGTERM, which must again end with code 0.
    next.terminate();
    EXPECT_TRUE(endedWith(next, 0, 30s)) << "status " << int(next.exitStatus()) << ", code " << next.exitCode() << "\n"
                                         << next.readAll().toStdString() << home.log().toStdString();
}
