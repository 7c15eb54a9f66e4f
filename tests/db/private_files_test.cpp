// The application's data folder and the files in it are readable by their owner alone, whatever
// the umask, and files an older version left open to everyone are restricted on the next start.
#include "db_fixtures.h"

#include "core/crash/app_crash_store.h"
#include "core/directories/app_directories.h"
#include "core/logger/log_setup.h"
#include "features/profile/data/profile_path_resolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

// A home of its own under the umask most systems start sessions with; its name is not ASCII, so
// every store also shows that it reaches the file by the path's own letters.
class PrivateFilesTest : public ::testing::Test {
protected:
    PrivateFilesTest()
        : m_umask(::umask(022)), m_dataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME",
                QFile::encodeName(m_home.filePath(QStringLiteral("Вендрейк وندریک/.local/share"))));
    }
    ~PrivateFilesTest() override
    {
        logfile::reset();
        ::umask(m_umask);
        if (m_dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_dataHome);
    }

    Directories directories()
    {
        ProviderContainer container;
        const auto built = run(container.future(appDirectoriesProvider));
        EXPECT_TRUE(built) << built.error().message.toStdString();
        return built ? *built : Directories{};
    }

    // Everything the application writes into its data folder on a first run.
    void writeEachStore(const Directories &dirs)
    {
        Db db(dirs.baseDir.filePath(QStringLiteral("db.sqlite")));
        ok(db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (url TEXT)")));
        ok(db.execute(QStringLiteral("INSERT INTO t VALUES ('https://sub.example/?token=1')")));

        const ProfilePathResolver paths(dirs.workingDir.absolutePath());
        ASSERT_TRUE(paths.writeTempFile(profileId, "vless://secret@host:443"));
        ASSERT_TRUE(paths.moveTempIntoPlace(profileId));

        ASSERT_TRUE(logfile::openLogFile(dirs.baseDir.filePath(QStringLiteral("app.log"))));
        logfile::writeLogLine(QStringLiteral("failed [https://sub.example/?token=1]"));

        AppCrashStore crashes;
        crashes.open(dirs.baseDir);
        crashes.record(QStringLiteral("Uncaught Boom"));
        ASSERT_TRUE(crashes.isOpen());
        // Named by their time: the last is this run's.
        const QStringList written = QDir(*crashes.directory()).entryList(QDir::Files, QDir::Name);
        ASSERT_FALSE(written.isEmpty());
        m_crashFile = QDir(*crashes.directory()).filePath(written.last());
        ok(db.close());
    }

    void expectOwnerOnly(const Directories &dirs)
    {
        const QDir base = dirs.baseDir;
        struct Expected {
            QString path;
            unsigned mode;
        } expected[] = {
            {base.absolutePath(), 0700u},
            {base.filePath(QStringLiteral("db.sqlite")), 0600u},
            {base.filePath(QStringLiteral("configs")), 0700u},
            {base.filePath(QStringLiteral("configs/") + profileId + QStringLiteral(".json")), 0600u},
            {base.filePath(QStringLiteral("app.log")), 0600u},
            {base.filePath(QStringLiteral("app_crashes")), 0700u},
            {m_crashFile, 0600u},
        };
        for (const auto &e : expected)
            EXPECT_EQ(modeOf(e.path), e.mode) << e.path.toStdString();
        // The engine's journal files, when it left any, take the database file's mode.
        for (const char *companion : {"-wal", "-shm", "-journal"}) {
            const QString path = base.filePath(QStringLiteral("db.sqlite") + QLatin1String(companion));
            if (QFile::exists(path)) {
                EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
            }
        }
    }

    const QString profileId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    QTemporaryDir m_home;
    QString m_crashFile;

private:
    mode_t m_umask;
    QByteArray m_dataHome;
};

TEST_F(PrivateFilesTest, AFirstRunWritesEveryStoreOwnerOnly)
{
    const Directories dirs = directories();
    ASSERT_TRUE(dirs.baseDir.absolutePath().startsWith(m_home.path()));
    writeEachStore(dirs);
    expectOwnerOnly(dirs);
}

TEST_F(PrivateFilesTest, FilesAnOlderVersionLeftOpenAreRestricted)
{
    const Directories first = directories();
    writeEachStore(first);
    const QDir base = first.baseDir;
    for (const QString &name : {QStringLiteral("."), QStringLiteral("configs"), QStringLiteral("app_crashes")})
        ASSERT_TRUE(QFile::setPermissions(base.filePath(name), QFileDevice::Permissions(0x7755)));
    for (const QString &path : {base.filePath(QStringLiteral("db.sqlite")), base.filePath(QStringLiteral("app.log")),
                                base.filePath(QStringLiteral("configs/") + profileId + QStringLiteral(".json"))})
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
    ASSERT_EQ(modeOf(base.absolutePath()), 0755u);

    const Directories again = directories();
    writeEachStore(again);
    expectOwnerOnly(again);
}

} // namespace
