/*
 * Tests readProfileFile on real files in a temporary directory. It decides from the file name
 * whether a file is an archive, and decodes any other file as UTF-8 text. It reports files that
 * are missing or too large without reading them.
 */
#include "features/profile/add/profile_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using Kind = ProfileFileRead::Kind;

class ProfileFileTest : public ::testing::Test {
protected:
    // Writes the bytes into the temporary directory and returns the path. An open failure is
    // recorded with EXPECT, so the test goes on and the later read reports a missing file.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ProfileFileTest, ArchivesByExtensionInAnyCase)
{
    const struct {
        const char *file;
        Kind kind;
        const char *name;
    } table[] = {
        {"Config.ZIP", Kind::archive, "Config"},
        {"work.zip", Kind::archive, "work"},
        {"two.parts.Zip", Kind::archive, "two.parts"},
        // No dot: the whole name is the extension.
        {"ZIP", Kind::archive, "ZIP"},
        {"notes", Kind::text, ""},
        {"zip.txt", Kind::text, ""},
        {"profile.json", Kind::text, ""},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.file);
        const ProfileFileRead read = readProfileFile(write(QString::fromUtf8(row.file), "PK\x03\x04"));
        EXPECT_EQ(read.kind, row.kind);
        // The name and the bytes are checked only for archives; for text rows the expected name is
        // left empty and is not compared.
        if (row.kind == Kind::archive) {
            EXPECT_EQ(read.name, QString::fromUtf8(row.name));
            EXPECT_EQ(read.bytes, QByteArray("PK\x03\x04"));
        }
    }
}

TEST_F(ProfileFileTest, TextIsDecodedAsUtf8)
{
    const ProfileFileRead bom = readProfileFile(write(QStringLiteral("sub.txt"), "\xEF\xBB\xBFhttps://example.com/s\n"));
    EXPECT_EQ(bom.kind, Kind::text);
    // The byte-order mark is dropped, and the trailing newline is kept.
    EXPECT_EQ(bom.text, QStringLiteral("https://example.com/s\n"));
    // Binary bytes are passed on as text, replaced where malformed.
    const ProfileFileRead binary = readProfileFile(write(QStringLiteral("bin.conf"), QByteArray("\xFF\xFE\x00\x01", 4)));
    EXPECT_EQ(binary.kind, Kind::text);
    // Bytes that are not valid UTF-8 still give text that is not empty; they are replaced, and the
    // file is not rejected.
    EXPECT_FALSE(binary.text.isEmpty());
}

TEST_F(ProfileFileTest, GoneOrTooLargeIsNotRead)
{
    EXPECT_EQ(readProfileFile(QDir(dir.path()).filePath(QStringLiteral("gone.txt"))).kind, Kind::missing);
    // A directory path is reported as missing, the same as a path with nothing at it.
    EXPECT_EQ(readProfileFile(dir.path()).kind, Kind::missing);
    const QString big = QDir(dir.path()).filePath(QStringLiteral("big.txt"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kProfileFileLimit + 1)); // sparse: nothing is written
    file.close();
    const ProfileFileRead read = readProfileFile(big);
    // At one byte over the limit, neither the text nor the bytes are filled in.
    EXPECT_EQ(read.kind, Kind::tooLarge);
    EXPECT_TRUE(read.text.isEmpty());
    EXPECT_TRUE(read.bytes.isEmpty());
}

} // namespace
} // namespace wendrake
