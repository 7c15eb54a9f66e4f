// The desktop core interface against the stand-in: the library always, the
// engine when it lies beside the program. One process serves one library, so
// these run in a binary of their own.
#include "live_support.h"
#include "quorvelcore/desktop/core_interface_desktop.h"
#include "quorvelcore/desktop/quorvel_core_native_library.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace wendrake {
namespace {

using test::run;

// The managed life cycle belongs to the subclass; these tests drive only
// what this class adds.
class DesktopOnly : public CoreInterfaceDesktop {
public:
    using CoreInterfaceDesktop::CoreInterfaceDesktop;
    QStringList exits;

    QCoro::Task<void> startManaged(StartRequestArgs) override { co_return; }
    QCoro::Task<bool> stop() override { co_return true; }
    QCoro::Task<std::optional<bool>> restartManaged(StartRequestArgs) override { co_return std::nullopt; }
    QCoro::Task<std::optional<bool>> reloadManaged(StartRequestArgs) override { co_return std::nullopt; }
    QCoro::Task<void> setOptions(SingboxConfigOption) override { co_return; }
    Reply<qcore::NeedAdminBgServiceResponse> needAdminBgService(qcore::AdminPreference, QString, QString) override
    {
        return fgClient()->needAdminBgService(qcore::NeedAdminBgServiceRequest());
    }
    QCoro::Task<void> dispose() override { co_return; }

protected:
    void onCoreProcessExited(const QString &text) override { exits << text; }
};

// One library port for the whole binary: the library serves once per process.
int libraryPort()
{
    static const int port = test::freePort();
    return port;
}

struct Fixture {
    QTemporaryDir root;
    QTemporaryDir programDir; // the library alone, no engine beside it
    Directories directories;

    Fixture()
    {
        for (const char *dir : {"base", "temp", "working"})
            QDir(root.path()).mkpath(dir);
        directories = {QDir(root.filePath("base")), QDir(root.filePath("temp")), QDir(root.filePath("working"))};
        QFile::link(QDir(DEVCORE_BIN_DIR).absoluteFilePath("libquorvel-core.so"),
                    programDir.filePath("libquorvel-core.so"));
    }
    static CoreInterfaceDesktop::Endpoints endpoints()
    {
        CoreInterfaceDesktop::Endpoints out;
        out.libraryPort = libraryPort();
        out.enginePort = test::freePort();
        out.engine.stopLimit = std::chrono::milliseconds(3000);
        return out;
    }
};

CallResult<qcore::IsAdminResponse> askIsAdmin(const CoreClient &client)
{
    return run(client.isAdmin(qcommon::Empty()));
}

TEST(CoreInterfaceDesktop, LibraryAloneServesBothClientsAndSetupRepeats)
{
    Fixture fixture;
    setCoreProgramDirectory(fixture.programDir.path());
    DesktopOnly core(Fixture::endpoints());
    EXPECT_FALSE(core.isInitialized());
    EXPECT_THROW(core.fgClient(), CoreNotInitializedError);

    ASSERT_EQ(run(core.setup(fixture.directories, false)), "");
    EXPECT_TRUE(core.isInitialized());
    EXPECT_TRUE(core.isSingleChannel());
    const auto first = core.fgClient();
    EXPECT_TRUE(askIsAdmin(*first));
    EXPECT_EQ(run(core.startEngine()), nullptr);
    EXPECT_FALSE(QFile::exists(fixture.directories.baseDir.filePath("grpc/client.crt")));

    // a second set-up greets again and replaces the clients; no change event
    int changes = 0;
    QObject::connect(&core, &CoreInterface::clientChanges, [&changes] { ++changes; });
    ASSERT_EQ(run(core.setup(fixture.directories, true)), "");
    EXPECT_NE(core.fgClient(), first);
    EXPECT_TRUE(core.isSingleChannel());
    EXPECT_TRUE(askIsAdmin(*core.fgClient()));
    EXPECT_EQ(changes, 0);

    // a core that does not answer the greeting
    CoreInterfaceDesktop::Endpoints silent = Fixture::endpoints();
    silent.libraryPort = test::freePort();
    DesktopOnly unanswered(silent);
    const QString failed = run(unanswered.setup(fixture.directories, false));
    EXPECT_TRUE(failed.startsWith("gRPC hello failed: gRPC error [14]")) << failed.toStdString();
    EXPECT_FALSE(unanswered.isInitialized());
}

TEST(CoreInterfaceDesktop, EngineStartsOnDemandAndItsCrashIsReported)
{
    Fixture fixture;
    setCoreProgramDirectory(DEVCORE_BIN_DIR);
    DesktopOnly core(Fixture::endpoints());
    ASSERT_EQ(run(core.setup(fixture.directories, false)), "");
    EXPECT_TRUE(QFile::exists(fixture.directories.baseDir.filePath("grpc/client.key")));
    EXPECT_FALSE(core.engineRunning()); // prepared, not started

    int crashes = 0;
    QObject::connect(&core, &CoreInterface::coreCrashes, [&crashes] { ++crashes; });
    const auto engine = run(core.startEngine());
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(askIsAdmin(*engine));
    EXPECT_EQ(run(core.startEngine()), engine);
    EXPECT_TRUE(core.isSingleChannel()); // routing the background client is the subclass's

    const auto killed = core.engineProcess();
    test::LogCapture logs;
    ::kill(pid_t(killed->processId()), SIGKILL);
    run(killed->exitCode());
    for (int i = 0; i < 100 && crashes == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(crashes, 1);
    EXPECT_EQ(core.exits,
              QStringList{"The core stopped unexpectedly (exit code 137): ended by signal SIGKILL (killed)"});
    EXPECT_TRUE(logs.contains("engine process exited unexpectedly (137): ended by signal SIGKILL (killed)"));
    EXPECT_FALSE(core.engineRunning());

    // the next start begins afresh; a stop is no crash
    const auto again = run(core.startEngine());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(core.engineProcess()->processId(), killed->processId());
    EXPECT_TRUE(askIsAdmin(*again));
    const auto stopped = core.engineProcess();
    run(core.stopEngine());
    EXPECT_EQ(run(stopped->exitCode()), 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(crashes, 1);

    run(core.shutdown());
    EXPECT_EQ(run(core.startEngine()), nullptr);
}

// An identity folder that cannot take the engine's identity is the set-up's failure text, whichever
// step of storing it breaks; nothing escapes, and a later set-up with the way cleared succeeds.
TEST(CoreInterfaceDesktop, AnIdentityThatCannotBeStoredFailsTheSetupWithItsReason)
{
    struct Case {
        const char *name;
        const char *blocked; // below the base directory: a file, or a directory with a file in it
        bool directory;
        const char *named;   // what the failure text names
    };
    const Case cases[] = {
        {"the folder is a file", "grpc", false, "cannot create the directory"},
        {"the temporary key is a directory", "grpc/client.key.tmp", true, "client.key.tmp"},
        {"the key is a directory", "grpc/client.key", true, "client.key"},
    };
    setCoreProgramDirectory(DEVCORE_BIN_DIR);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        const QString blocked = fixture.directories.baseDir.filePath(QString::fromLatin1(c.blocked));
        if (c.directory) {
            QDir().mkpath(blocked);
            test::writeFile(blocked + "/keep", "in the way");
        } else {
            test::writeFile(blocked, "a file where the directory belongs");
        }
        test::LogCapture logs;
        DesktopOnly core(Fixture::endpoints());
        QString failed;
        EXPECT_NO_THROW(failed = run(core.setup(fixture.directories, false)));
        EXPECT_TRUE(failed.startsWith("mTLS setup failed: ")) << failed.toStdString();
        EXPECT_TRUE(failed.contains(QString::fromLatin1(c.named))) << failed.toStdString();
        EXPECT_TRUE(logs.contains("mTLS identity failed"));
        EXPECT_FALSE(core.isInitialized());

        // Cleared, the same folder takes the identity.
        if (c.directory)
            QDir(blocked).removeRecursively();
        else
            QFile::remove(blocked);
        EXPECT_EQ(run(core.setup(fixture.directories, false)), QString());
        EXPECT_TRUE(QFile::exists(fixture.directories.baseDir.filePath("grpc/client.key")));
        run(core.shutdown());
    }
}

} // namespace
} // namespace wendrake
