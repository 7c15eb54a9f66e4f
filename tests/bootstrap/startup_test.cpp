// The start of the real program in fresh homes: the steps in their order, the database probe and
// its recovery, silent start, a failing core, damaged preferences and an unwritable base folder.
#include "core/db/db_provider.h"
#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_data_mapper.h"
#include "startup_run.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// The exact step order a fresh home logs without analytics; tests compare run.steps() against the
// whole list, so adding, removing or reordering a startup step means editing it here, while
// "analytics" is absent because it is inserted only when preferences enable it.
const QStringList allSteps{
    "directories",          "app info",
    "preferences",          "preferences migration",
    "window controller",    "auto start service",
    "logging",              "translations",
    "database",             "profile repository",
    "active profile",       "chain profile extra security",
    "chain profile unblocker", "quorvel-core",
    "restore previous connection"};

// Pictures go where WENDRAKE_SHOTS_DIR says, to be looked at; nowhere otherwise.
QStringList shots(const QString &name)
{
    const QString dir = qEnvironmentVariable("WENDRAKE_SHOTS_DIR");
    if (dir.isEmpty())
        return {};
    // The folder is made first so the program can write into it; for name "fresh" the options pair
    // --splash-png with fresh-splash.png and --window-png with fresh-window.png.
    QDir().mkpath(dir);
    return {QStringLiteral("--splash-png"), QDir(dir).filePath(name + QStringLiteral("-splash.png")),
            QStringLiteral("--window-png"), QDir(dir).filePath(name + QStringLiteral("-window.png"))};
}

// Builds a real SQLite file with one table and the given user_version at path, then returns its
// bytes; callers write those bytes into the base as db.sqlite, using 7 for the version a fresh run
// leaves and 99 for one above it.
QByteArray sqliteFileWithVersion(const QString &path, int version)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const QByteArray sql = "CREATE TABLE t(x); PRAGMA user_version = " + QByteArray::number(version) + ";";
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return readFile(path);
}

// An active profile in the database with its configuration, and the last run's connect by the user.
void seedStartedConnection(StartupRun &run)
{
    // The same id names both the config file and the profile row, which ties the profile to its
    // configuration.
    const QString id = QStringLiteral("00000001-0000-4000-8000-000000000000");
    QDir().mkpath(run.basePath(QStringLiteral("configs")));
    writeFile(run.basePath(QStringLiteral("configs/%1.json").arg(id)),
              R"({"outbounds":[{"type":"vless","tag":"near","server":"127.0.0.1","server_port":9,"uuid":"u"}]})");
    // The override points dbProvider at this run's db.sqlite, so the DAO seeds the database the
    // program will open rather than any default one.
    ProviderContainer container(std::vector<Override>{dbProvider.overrideWith(
        [path = run.basePath(QStringLiteral("db.sqlite"))](Ref &) { return std::make_shared<Db>(path); })});
    LocalProfileEntity local;
    local.id = id;
    local.active = true;
    local.name = QStringLiteral("home");
    // Cut to microseconds; the true flag marks a UTC time, the form the option tests write with a
    // trailing Z.
    local.lastUpdate =
        IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()), true};
    ProfileDao dao(*container.read(dbProvider));
    // An ASSERT in a void helper returns only from the helper, so a failed insert leaves the
    // calling test to fail on its own later checks.
    ASSERT_TRUE(wendrake::test::run(dao.insert(ProfileEntityMapper::toInsertEntry(ProfileEntity::local(local)))).has_value());
    // Closed before the program starts so the seeded row is written out and the file is released
    // for the real run.
    wendrake::test::run(container.read(dbProvider)->close());
    // started_by_user is what makes the restore step reconnect on the next start.
    run.writePreferences(R"({"started_by_user": true, "service-mode": "proxy"})");
}

// True only when the last connection probe line says connected; "disconnected" also contains
// "connected", so a line reading "Disconnected" passes the first test and is rejected by the
// second.
bool connected(const StartupRun &run)
{
    const auto line = run.line(QStringLiteral("probe: connection "));
    return line && line->toLower().contains(QLatin1String("connected")) &&
           !line->toLower().contains(QLatin1String("disconnected"));
}

} // namespace

TEST(Startup, FreshHomeRunsEveryStepInOrder)
{
    StartupRun run;
    // The program's whole output is printed on failure to show where startup stopped.
    ASSERT_TRUE(run.start(shots(QStringLiteral("fresh")))) << run.output().toStdString();
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.steps(), allSteps);
    for (const QString &step : allSteps)
        EXPECT_TRUE(run.has(QStringLiteral("[%1] initialized in ").arg(step))) << step.toStdString();
    // Analytics stays off unless the preferences enable it.
    EXPECT_FALSE(run.has(QStringLiteral("analytics")));
    EXPECT_TRUE(run.has(QStringLiteral("silent start [Disabled]")));
    EXPECT_TRUE(run.has(QStringLiteral("bootstrap took [")));
    EXPECT_TRUE(run.has(QStringLiteral("probe: window was shown")));

    // "logging" does nothing: its two lines follow each other.
    const QStringList &lines = run.lines();
    // Finds the first "initializing [logging]" line; the following line must be its "initialized"
    // line, with nothing logged in between.
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [](const QString &l) { return l.contains(QLatin1String("initializing [logging]")); });
    ASSERT_NE(at, lines.end());
    // Guards the dereference below when the start line is the last one.
    ASSERT_NE(at + 1, lines.end());
    EXPECT_TRUE((at + 1)->contains(QLatin1String("[logging] initialized in "))) << (at + 1)->toStdString();

    // A fresh home gets a new database at version 7.
    EXPECT_EQ(run.dbVersion(), 7);
    // The log file and the crash folder are made during startup.
    EXPECT_TRUE(QString::fromUtf8(readFile(run.basePath(QStringLiteral("app.log")))).contains(QLatin1String("---- run started")));
    EXPECT_TRUE(QFileInfo(run.basePath(QStringLiteral("app_crashes"))).isDir());
}

TEST(Startup, AnalyticsRunsOnlyWhenTheUserEnabledIt)
{
    StartupRun run;
    run.writePreferences(R"({"enable_analytics": true})");
    ASSERT_TRUE(run.start());
    const QStringList steps = run.steps();
    ASSERT_GE(steps.size(), 4);
    // mid(0, 5) takes the first five steps; analytics must come right after preferences and before
    // their migration.
    EXPECT_EQ(steps.mid(0, 5), (QStringList{"directories", "app info", "preferences", "analytics", "preferences migration"}));
}

TEST(Startup, SilentStartStaysHidden)
{
    StartupRun run;
    run.writePreferences(R"({"silent_start": true})");
    ASSERT_TRUE(run.start());
    EXPECT_EQ(run.steps(), allSteps);
    EXPECT_TRUE(run.has(QStringLiteral("silent start [Enabled]")));
    // Hidden in the tray, or minimised where the desktop has no tray to come back from.
    EXPECT_TRUE(run.has(QStringLiteral("silent start, remain hidden accessible via tray")) ||
                (run.has(QStringLiteral("silent start without a system tray, window minimized")) &&
                 run.has(QStringLiteral("probe: window was minimized"))));
    // Under silent start the window is never shown, whether the tray or the minimised path was
    // taken.
    EXPECT_FALSE(run.has(QStringLiteral("probe: window was shown")));
}

TEST(Startup, DamagedOrNewerDatabaseIsReplacedAfterTheUserAgrees)
{
    // content gets a scratch path, which only the cases that build a real SQLite file use; logged
    // is the reason the run must log; silent adds silent start to the case.
    struct Case {
        const char *name;
        std::function<QByteArray(const QString &)> content;
        const char *logged;
        bool silent;
    };
    const std::vector<Case> cases{
        {"garbage", [](const QString &) { return QByteArray("this is not a database at all").repeated(200); },
         "database can not be opened", false},
        {"zeroed", [](const QString &) { return QByteArray(8192, '\0'); }, "database can not be opened", true},
        {"truncated",
         [](const QString &p) { return sqliteFileWithVersion(p, 7).left(700); },
         "database can not be opened", false},
        {"newer", [](const QString &p) { return sqliteFileWithVersion(p, 99); }, "database is newer than this app", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun run;
        // The scratch file sits in the home, not the base, so building it leaves db.sqlite alone
        // until writeBase puts the bytes there.
        const QString scratch = run.homePath(QStringLiteral("scratch.sqlite"));
        const QByteArray old = c.content(scratch);
        run.writeBase(QStringLiteral("db.sqlite"), old);
        if (c.silent)
            run.writePreferences(R"({"silent_start": true})");
        // --confirm-wipe answers the database prompt with a wipe, so the run can go on to the end.
        QStringList options{QStringLiteral("--confirm-wipe")};
        // Only the garbage case saves a picture of the prompt, to keep one image per prompt.
        if (const QString dir = qEnvironmentVariable("WENDRAKE_SHOTS_DIR"); !dir.isEmpty() && std::string(c.name) == "garbage")
            options += QStringList{QStringLiteral("--prompt-png"), QDir(dir).filePath(QStringLiteral("db-prompt.png"))};
        ASSERT_TRUE(run.start(options)) << run.output().toStdString();
        EXPECT_TRUE(run.has(QStringLiteral("probe: database prompt shown")));
        EXPECT_TRUE(run.has(QString::fromLatin1(c.logged)));
        EXPECT_TRUE(run.has(QStringLiteral("wiping the database, as the user chose")));
        EXPECT_TRUE(run.has(QStringLiteral("bootstrap took [")));
        // The zeroed case runs silent, and this checks that the window still shows.
        EXPECT_TRUE(run.has(QStringLiteral("probe: window was shown"))) << "the prompt shows even under silent start";
        // The old bytes are kept unchanged as db.broken.sqlite, and a new database at version 7
        // takes the old one's place.
        EXPECT_EQ(readFile(run.basePath(QStringLiteral("db.broken.sqlite"))), old);
        EXPECT_EQ(run.dbVersion(), 7);
    }
}

TEST(Startup, ARunStartedByTheUserIsRestored)
{
    StartupRun run;
    seedStartedConnection(run);
    // The program waits for the connection and lingers, so the connection probe line is logged
    // before it exits.
    ASSERT_TRUE(run.start({QStringLiteral("--wait-connected"), QStringLiteral("--linger"), QStringLiteral("20000")}));
    EXPECT_TRUE(run.has(QStringLiteral("restoring previous connection on startup")));
    EXPECT_TRUE(run.has(QStringLiteral("[restore previous connection] initialized in ")));
    EXPECT_TRUE(connected(run)) << run.line(QStringLiteral("probe: connection ")).value_or(QString()).toStdString();
}

TEST(Startup, AnEngineThatExitsBeforeReadyDoesNotStopTheStart)
{
    StartupRun run;
    seedStartedConnection(run);
    // DEVCORE_FAULTS makes the core exit before it is ready; every step must still run and
    // bootstrap must still finish.
    run.setEnv(QStringLiteral("DEVCORE_FAULTS"), QStringLiteral("exit-before-ready"));
    ASSERT_TRUE(run.start({QStringLiteral("--linger"), QStringLiteral("2000")}));
    EXPECT_EQ(run.steps(), allSteps);
    EXPECT_TRUE(run.has(QStringLiteral("restoring previous connection on startup")));
    EXPECT_TRUE(run.has(QStringLiteral("bootstrap took [")));
    EXPECT_FALSE(connected(run));
    // The connection says what went wrong and keeps trying on its own.
    EXPECT_TRUE(run.has(QStringLiteral("error connecting, will retry")));
}

TEST(Startup, GarbledPreferencesAreSetAsideAndDefaultsUsed)
{
    StartupRun run;
    // Cut-off JSON that cannot be parsed.
    run.writePreferences("{\"silent_start\": tru");
    ASSERT_TRUE(run.start());
    EXPECT_EQ(run.steps(), allSteps);
    EXPECT_TRUE(QFileInfo::exists(run.basePath(QStringLiteral("preferences.broken.json"))));
    // The broken file is set aside byte for byte, and defaults apply, so silent start reads as
    // disabled.
    EXPECT_EQ(readFile(run.basePath(QStringLiteral("preferences.broken.json"))), QByteArray("{\"silent_start\": tru"));
    EXPECT_TRUE(run.has(QStringLiteral("silent start [Disabled]")));
}

TEST(Startup, UnwritableBaseFolderShowsTheFailure)
{
    StartupRun run;
    // A file where the base folder's parent should be: nothing can be made there, even as root.
    QDir().mkpath(run.homePath(QStringLiteral("data")));
    // data/Wendrake is the path of the base folder's parent, so the directories step fails at
    // once.
    writeFile(run.homePath(QStringLiteral("data/Wendrake")), "x");
    ASSERT_TRUE(run.start(shots(QStringLiteral("failure"))));
    EXPECT_TRUE(run.has(QStringLiteral("[directories] error initializing")));
    EXPECT_TRUE(run.has(QStringLiteral("probe: start failure shown")));
    // Startup stops at the first step: no bootstrap timing line, and only "directories" among the
    // steps.
    EXPECT_FALSE(run.has(QStringLiteral("bootstrap took")));
    EXPECT_EQ(run.steps(), QStringList{"directories"});
}

TEST(Startup, TheLauncherStartsTheRealProgram)
{
    StartupRun run;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), QString());
    env.insert(QStringLiteral("HOME"), run.homePath(QString()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.homePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), run.homePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), run.homePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), run.homePath(QStringLiteral("cache")));
    // offscreen lets the window be made without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The launcher binary is started directly with --not-a-link, not through StartupRun.
    program.start(QDir(devcoreBinDir()).filePath(QStringLiteral("Wendrake")), {QStringLiteral("--not-a-link")});
    ASSERT_TRUE(program.waitForStarted());
    // A database at version 7 in the base shows the real program got through startup; the wait
    // gives up after 60 seconds.
    const bool ready = waitUntil([&] { return run.dbVersion() == 7; }, std::chrono::seconds(60));
    // On failure the program output, the app log and the base folder listing are printed.
    EXPECT_TRUE(ready) << program.readAll().toStdString() << "\nlog: "
                       << QString::fromUtf8(readFile(run.basePath(QStringLiteral("app.log")))).toStdString()
                       << "\nfiles: " << QDir(run.baseDir()).entryList().join(' ').toStdString();
    // The program must still be running, not have exited after startup.
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    // A program that ignores terminate for ten seconds is killed.
    if (!program.waitForFinished(10000))
        program.kill();
    EXPECT_TRUE(QString::fromUtf8(readFile(run.basePath(QStringLiteral("app.log")))).contains(QLatin1String("---- run started")));
}

