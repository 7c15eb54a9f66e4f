/*
 * Tests decodeTextBytes and readZipText. makeZip writes real archives with libzip into a temporary
 * directory and returns the file's bytes; each entry can be a file, a folder or a symlink.
 * decodeTextBytes is checked for dropping one leading mark and replacing malformed bytes;
 * readZipText for which entries it keeps, the per-entry size limit, damaged entries, and input
 * that is no archive. Kept entries are decoded and joined with a separator line.
 */
#include "core/utils/text_decoding.h"

#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

using namespace wendrake;

namespace {

struct Entry {
    QString name;
    QByteArray content;
    // Kind decides how makeZip adds the entry; file is the default.
    enum Kind { file, folder, symlink } kind = file;
};

// A real archive written by libzip; stored, not deflated, so tests can find and spoil bytes.
QByteArray makeZip(const std::vector<Entry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive; if opening fails the empty array returned lets
    // the caller's check fail.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const Entry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        if (e.kind == Entry::folder) {
            zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // With freep set to 0 libzip neither copies nor frees the buffer and reads it at
        // zip_close, so entries must outlive the close, which holds because it is the caller's
        // vector.
        zip_source_t *source = zip_source_buffer(archive, e.content.constData(), zip_uint64_t(e.content.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // Unix mode bits go in the upper 16 bits of the external attributes, and S_IFLNK marks the
        // entry as a symbolic link.
        if (e.kind == Entry::symlink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // libzip writes the file only at zip_close, so it is read back after that.
    zip_close(archive);
    return test::readFile(path);
}

} // namespace

TEST(DecodeTextBytes, Table)
{
    // Only a mark at the very start is removed: a second mark stays as U+FEFF, and an invalid byte
    // becomes U+FFFD.
    struct Case {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"\xEF\xBB\xBFhello", "hello"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", u"\uFEFFx"_qs}, // only the first mark goes
        {"a\xFF"
         "b",
         u"a\uFFFDb"_qs},
        {"caf\xC3\xA9", u"café"_qs},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeTextBytes(c.bytes), c.expected) << c.bytes.toHex().toStdString();
    // Two bytes are too few for the mark: they are decoded (as malformed) rather than dropped.
    EXPECT_FALSE(decodeTextBytes("\xEF\xBB").isEmpty());
}

TEST(ReadZipText, SkipsWhatIsNoText)
{
    // Kept, in archive order: profiles/first.txt without its mark, and second.txt. Skipped:
    // folders, resource-fork entries under __MACOSX or named with a ._ prefix, the same with
    // backslash paths, the 300000-byte file and the symlink.
    const QByteArray zip = makeZip({
        {"__MACOSX/", {}, Entry::folder},
        {"__MACOSX/._first.txt", "resource fork"},
        {"profiles/", {}, Entry::folder},
        {"profiles/first.txt", "\xEF\xBB\xBFvless://first"},
        {"profiles\\__MACOSX\\x.txt", "windows-style resource fork"},
        {"._second.txt", "resource fork"},
        {"big.txt", QByteArray(300000, 'x')},
        {"link.txt", "/etc/passwd", Entry::symlink},
        {"second.txt", "vmess://second"},
    });
    ASSERT_FALSE(zip.isEmpty());
    // Kept entries are joined with a newline, #===, and another newline.
    EXPECT_EQ(readZipText(zip), QStringLiteral("vless://first\n#===\nvmess://second"));
}

TEST(ReadZipText, SizeLimitAndBrokenEntries)
{
    const QByteArray exact(kZipTextEntryLimit, 'e');
    // The limit is inclusive: exactly kZipTextEntryLimit bytes is read, one byte more is skipped.
    EXPECT_EQ(readZipText(makeZip({{"exact.txt", exact}, {"over.txt", QByteArray(kZipTextEntryLimit + 1, 'o')}})),
              QString::fromLatin1(exact));

    // A stored entry whose bytes no longer match their checksum cannot be read: passed over.
    QByteArray zip = makeZip({{"good.txt", "good"}, {"bad.txt", "spoiled"}});
    const qsizetype at = zip.indexOf("spoiled");
    ASSERT_GE(at, 0);
    // Only bad.txt changes, so good.txt still reads and is the whole result.
    zip[at] = 'S';
    EXPECT_EQ(readZipText(zip), QStringLiteral("good"));
}

TEST(ReadZipText, NoArchive)
{
    EXPECT_EQ(readZipText(QByteArray()), QString());
    EXPECT_EQ(readZipText("vless://not-a-zip"), QString());
    // An archive holding only a folder yields an empty string, as empty or non-archive input does.
    EXPECT_EQ(readZipText(makeZip({{"empty/", {}, Entry::folder}})), QString());
    // A cut-off archive is no archive.
    const QByteArray zip = makeZip({{"a.txt", "text"}});
    // Halving the bytes drops the central directory, which sits at the end of a zip, so the
    // archive cannot be opened.
    EXPECT_EQ(readZipText(zip.left(zip.size() / 2)), QString());
}
