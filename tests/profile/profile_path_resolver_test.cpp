/*
 * Checks how ProfilePathResolver maps a profile id to files in a configs folder under its root. It
 * covers three things: naming the paths without touching the disk, refusing every id that fails
 * isProfileId in every method, and the write-temporary-then-move cycle that replaces a
 * configuration. Each test works in its own QTemporaryDir. Each one then compares the whole tree
 * under that folder, through filesUnder, with what the resolver should have left behind.
 */
#include "profile_test_support.h"

#include "features/profile/data/profile_path_resolver.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// A well-formed profile id of 36 characters with hyphens; the bad-id cases build near misses from
// it, such as swapping its last character for 'g' or its hyphens for underscores.
const QString id = QStringLiteral("0b6f1c0e-5a3d-4c1b-8e2f-9a7d6c5b4a31");

// Every file under the directory, relative to it.
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    // Hidden and System widen the filter so that dot files count too, and Subdirectories descends
    // into configs, so the emptiness checks see every stray file.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // Sorted so the result compares equal to a list literal whatever order the directory iteration
    // gives.
    out.sort();
    return out;
}

TEST(ProfilePathResolverTest, NamesTheTwoFilesOfAProfileInsideConfigs)
{
    QTemporaryDir dir;
    const ProfilePathResolver paths(dir.path());
    // The configs folder is derived from the root but not created. The uppercase id below is still
    // accepted, and its case is kept in the file name.
    EXPECT_EQ(paths.directory(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("configs"))));
    EXPECT_EQ(paths.file(id).value(),
              QDir::toNativeSeparators(dir.filePath(QStringLiteral("configs/") + id + ".json")));
    EXPECT_EQ(paths.tempFile(id.toUpper()).value(),
              QDir::toNativeSeparators(dir.filePath(QStringLiteral("configs/") + id.toUpper() + ".tmp.json")));
    // Naming touches nothing.
    EXPECT_FALSE(QDir(paths.directory()).exists());
}

TEST(ProfilePathResolverTest, IdsThatAreNoUuidNameNoFileAndWriteNothing)
{
    QTemporaryDir dir;
    // The resolver is rooted one level down, so a traversal such as ../../escape from work/configs
    // would land at dir/escape, still inside the tree that filesUnder checks at the end.
    const QString working = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(working);
    const ProfilePathResolver paths(working);
    const QString bad[] = {
        QString(),
        QStringLiteral("x"),
        QStringLiteral("../../escape"),
        QStringLiteral("../") + id,
        id + QStringLiteral("/../../x"),
        QStringLiteral("{") + id + u'}',
        id.left(35) + u'g',
        id + u' ',
        QString(id).replace(u'-', u'_'),
        QStringLiteral("/etc/passwd"),
        QString(10000, u'a'),
    };
    for (const QString &b : bad) {
        // Only the first 40 characters go into the failure message, which keeps the
        // 10000-character case readable.
        EXPECT_FALSE(ProfilePathResolver::isProfileId(b)) << b.left(40).toStdString();
        EXPECT_FALSE(paths.file(b).has_value());
        EXPECT_FALSE(paths.tempFile(b).has_value());
        const auto written = paths.writeTempFile(b, "{}");
        ASSERT_FALSE(written.has_value());
        EXPECT_TRUE(written.error().as<ProfileFailure::Unexpected>());
        EXPECT_FALSE(paths.moveTempIntoPlace(b).has_value());
        EXPECT_FALSE(paths.deleteFiles(b).has_value());
    }
    EXPECT_TRUE(filesUnder(dir.path()).isEmpty()) << filesUnder(dir.path()).join(u' ').toStdString();
}

TEST(ProfilePathResolverTest, TemporaryContentMovesIntoPlaceWhole)
{
    QTemporaryDir dir;
    const ProfilePathResolver paths(dir.path());
    ASSERT_TRUE(paths.writeTempFile(id, "first").has_value());
    // Only the temporary file exists after the write; the final name appears only through the
    // move.
    EXPECT_EQ(filesUnder(dir.path()), QStringList{QStringLiteral("configs/") + id + ".tmp.json"});
    ASSERT_TRUE(paths.moveTempIntoPlace(id).has_value());
    EXPECT_EQ(test::readFile(*paths.file(id)), QByteArray("first"));

    // A second round replaces the configuration and leaves no temporary file behind.
    ASSERT_TRUE(paths.writeTempFile(id, "second").has_value());
    ASSERT_TRUE(paths.moveTempIntoPlace(id).has_value());
    EXPECT_EQ(test::readFile(*paths.file(id)), QByteArray("second"));
    EXPECT_EQ(filesUnder(dir.path()), QStringList{QStringLiteral("configs/") + id + ".json"});

    // Without a temporary file the move fails and the configuration stays.
    EXPECT_FALSE(paths.moveTempIntoPlace(id).has_value());
    EXPECT_EQ(test::readFile(*paths.file(id)), QByteArray("second"));

    ASSERT_TRUE(paths.deleteFiles(id).has_value());
    EXPECT_TRUE(filesUnder(dir.path()).isEmpty());
    // Deleting again with nothing left still succeeds.
    EXPECT_TRUE(paths.deleteFiles(id).has_value());
}

} // namespace
