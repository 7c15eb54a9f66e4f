// The TUN interface end to end against the stand-in: the core library in this
// process, which brings the elevated-service stand-in up, and the service's
// command-line tool. The library serves once per process: a binary of its own.
#include "live_support.h"
#include "quorvelcore/admin_bg/core_interface_desktop_tun.h"
#include "quorvelcore/desktop/quorvel_core_native_library.h"
#include "support/test_support.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;

// One program-data folder and service port for the binary: the in-process
// library reads them from the environment.
struct ServiceEnvironment {
    QTemporaryDir programData;
    int port = test::freePort();
    ServiceEnvironment()
    {
        qputenv("PROGRAMDATA", programData.path().toUtf8());
        qputenv("DEVCORE_SERVICE_PORT", QByteArray::number(port));
        qputenv("DEVCORE_FAULTS", "not-admin"); // the service path is the unprivileged one
    }
    AdminBgServicePlace place() const
    {
        return {QDir(programData.path()).filePath("Quorvel/AdminBgService"), port};
    }
};

ServiceEnvironment &environment()
{
    static ServiceEnvironment instance;
    return instance;
}

SingboxConfigOption tunOptions()
{
    SingboxConfigOption options;
    options.enableTun = true;
    return options;
}

struct Fixture {
    QTemporaryDir root;
    QTemporaryDir programDir; // the library alone: no engine
    Directories directories;
    QString config;
    CoreInterfaceDesktopTun core;

    // `prompt`: how the administrator prompt ends, as the stand-in reads it at each ensure.
    explicit Fixture(const char *prompt) : core(endpoints(), settings())
    {
        qputenv("DEVCORE_ADMIN_PROMPT", prompt);
        for (const char *dir : {"base", "temp", "working"})
            QDir(root.path()).mkpath(dir);
        directories = {QDir(root.filePath("base")), QDir(root.filePath("temp")), QDir(root.filePath("working"))};
        // the library starts the service program that lies beside it
        for (const char *file : {"libquorvel-core.so", "QuorvelAdminBgService"})
            QFile::link(QDir(DEVCORE_BIN_DIR).absoluteFilePath(file), programDir.filePath(file));
        setCoreProgramDirectory(programDir.path());
        config = directories.workingDir.filePath("vpn.json");
        test::writeFile(config, R"({"outbounds":[{"type":"vless","tag":"a","server":"127.0.0.1",)"
                                R"("server_port":9,"uuid":"u"}]})");
    }
    ~Fixture()
    {
        // ends a service still running there
        QFile::remove(environment().place().secretPath());
    }
    static CoreInterfaceDesktop::Endpoints endpoints()
    {
        static const int libraryPort = test::freePort();
        CoreInterfaceDesktop::Endpoints out;
        out.libraryPort = libraryPort;
        out.enginePort = test::freePort();
        return out;
    }
    static CoreInterfaceDesktopTun::ServiceSettings settings()
    {
        CoreInterfaceDesktopTun::ServiceSettings out;
        out.place = environment().place();
        out.tool = QDir(DEVCORE_BIN_DIR).absoluteFilePath("QuorvelCore");
        out.ensureLimit = 20s;
        out.configurationLimit = 10s;
        out.watchdog = {.interval = 200ms, .statusLimit = 1s};
        return out;
    }
    void setUpWithTun()
    {
        ASSERT_EQ(test::run(core.setup(directories, false)), "");
        run(core.setOptions(tunOptions()));
    }
    StartRequestArgs args() const { return {config, QStringLiteral("vpn"), false}; }
    QString serviceState() const
    {
        const AdminBgServiceLink link(environment().place(),
                                      QString::fromUtf8(test::readFile(environment().place().secretPath())).trimmed());
        const qcommon::Empty empty;
        const auto status = test::run(link.admin().status(empty));
        return status ? QString::fromStdString(status->message()) : QStringLiteral("unreachable");
    }
};

QString failureOf(QCoro::Task<void> task)
{
    try {
        run(std::move(task));
    } catch (const AdminPermissionRefused &error) {
        return QStringLiteral("refused: ") + error.what();
    } catch (const std::exception &error) {
        return error.what();
    }
    return QStringLiteral("no error");
}

TEST(CoreInterfaceDesktopTun, RunsTunThroughTheServiceFromStartToStop)
{
    Fixture fixture("allow");
    CoreInterfaceDesktopTun &core = fixture.core;
    ASSERT_EQ(test::run(core.setup(fixture.directories, false)), "");
    EXPECT_EQ(failureOf(core.startManaged(fixture.args())), "Apply connection options before starting the core.");

    run(core.setOptions(tunOptions()));
    int changes = 0;
    QObject::connect(&core, &CoreInterface::clientChanges, [&changes] { ++changes; });
    run(core.startManaged(fixture.args()));
    EXPECT_TRUE(core.managedStatus().is<CoreStatus::Started>());
    EXPECT_TRUE(core.serviceAttached());
    EXPECT_FALSE(core.isSingleChannel());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(core.watchdogRunning());
    EXPECT_EQ(fixture.serviceState(), "started");
    const auto service = core.bgClient();
    const qcommon::Empty empty;
    EXPECT_TRUE(test::run(service->getSystemInfo(empty)));

    // a stranger on the same port is turned away
    const AdminBgServiceLink stranger(environment().place(), QString(64, 'f'));
    const auto refused = test::run(stranger.admin().status(empty));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);

    EXPECT_EQ(run(core.reloadManaged(fixture.args())), std::optional<bool>(true));
    EXPECT_EQ(run(core.restartManaged(fixture.args())), std::optional<bool>(true));
    EXPECT_TRUE(core.managedStatus().is<CoreStatus::Started>());

    EXPECT_TRUE(run(core.stop()));
    EXPECT_TRUE(core.managedStatus().is<CoreStatus::Stopped>());
    EXPECT_FALSE(core.serviceAttached());
    EXPECT_TRUE(core.isSingleChannel());
    EXPECT_FALSE(core.watchdogRunning());
    EXPECT_EQ(fixture.serviceState(), "stopped");
    EXPECT_EQ(run(core.reloadManaged(fixture.args())), std::nullopt);

    // started again, then the service goes away: two failed checks declare it lost
    run(core.setOptions(tunOptions()));
    run(core.startManaged(fixture.args()));
    ASSERT_TRUE(core.serviceAttached());
    QFile::remove(environment().place().secretPath());
    QElapsedTimer clock;
    clock.start();
    while (!core.managedStatus().is<CoreStatus::Stopped>() && clock.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const auto *stopped = core.managedStatus().asStopped();
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->alert, CoreAlert::startFailed);
    EXPECT_EQ(stopped->message, QString(ServiceWatchdog::stoppedText));
    EXPECT_TRUE(core.isSingleChannel());
}

TEST(CoreInterfaceDesktopTun, ARefusedAdministratorPromptAbandonsTheStart)
{
    Fixture fixture("refuse");
    CoreInterfaceDesktopTun &core = fixture.core;
    fixture.setUpWithTun();
    EXPECT_EQ(failureOf(core.startManaged(fixture.args())),
              QStringLiteral("refused: ") + AdminPermissionRefused::text);
    const auto *stopped = core.managedStatus().asStopped();
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->alert, CoreAlert::startFailed);
    EXPECT_FALSE(core.serviceAttached());
    EXPECT_TRUE(core.isSingleChannel());
}

} // namespace
} // namespace wendrake
