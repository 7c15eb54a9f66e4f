/*
 * Checks the provider that resolves the app's support directories. With the data-home variable
 * pointed at a path, the provider must create the folder named after the application beneath it.
 * When a plain file blocks that path, it must fail with a message.
 */
#include "core/directories/app_directories.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// Points the platform's data location somewhere else for one test.
class DataHome {
public:
    // Keeps the variable's current value so the destructor can put it back after the test.
    explicit DataHome(const QString &path) : m_saved(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
    }
    ~DataHome()
    {
        // An empty saved value means the variable was absent or empty, so it is removed rather
        // than set to an empty string.
        if (m_saved.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_saved);
    }

private:
    QByteArray m_saved;
};

} // namespace

TEST(AppDirectories, CreatesTheMissingSupportDirectory)
{
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("not/yet/there"));
    DataHome data(home);
    ProviderContainer container;
    const auto directories = test::run(container.future(appDirectoriesProvider));
    ASSERT_TRUE(directories) << directories.error().message.toStdString();

    // The base directory is the data home joined with the application name, e.g.
    // ".../not/yet/there/<application name>". The working directory and the database directory
    // land on the same path, while the temp directory stays the system one.
    const QString expected = home + u'/' + QCoreApplication::applicationName();
    EXPECT_EQ(directories->baseDir.absolutePath(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(directories->workingDir.absolutePath(), expected);
    EXPECT_EQ(directories->tempDir.absolutePath(), QDir::tempPath());
    EXPECT_EQ(AppDirectories::getDatabaseDirectory().absolutePath(), expected);
}

TEST(AppDirectories, FailsWhenTheDirectoryCannotBeMade)
{
    QTemporaryDir root;
    const QString blocker = root.filePath(QStringLiteral("a-file"));
    test::writeFile(blocker, "x");
    // A path below a regular file can never be created, so making the directory has to fail.
    DataHome data(blocker + QStringLiteral("/below"));
    ProviderContainer container;
    const auto directories = test::run(container.future(appDirectoriesProvider));
    ASSERT_FALSE(directories);
    EXPECT_TRUE(directories.error().message.startsWith(QStringLiteral("could not create directory [")));
}
