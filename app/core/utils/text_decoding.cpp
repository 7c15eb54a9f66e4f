/*
 * Decodes text bytes as UTF-8 and collects the text from a ZIP archive held in memory. readZipText
 * opens the bytes through a libzip buffer source and walks the entries in index order. It skips
 * folders, links and resource forks using isFile and isResourceFork, reads each remaining entry
 * with readEntry under a per-entry limit and a running total, and decodes each one before joining
 * them. unique_ptr deleters close the entry and discard the archive on every return path.
 */
#include "core/utils/text_decoding.h"

#include <QStringDecoder>
#include <QStringList>

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <optional>

namespace wendrake {

QString decodeTextBytes(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    // Needs at least three bytes before a leading mark is dropped; the view avoids copying the
    // data.
    if (view.size() > 2 && view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Only the one mark goes: a second one stays as U+FEFF.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8(view);
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    // Stateless also counts an incomplete sequence at the end of the bytes as an error, so
    // truncated input yields none.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

namespace {

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// Backslashes become slashes, so Windows-style paths match too. For example, "a\\__MACOSX\\x" and
// "docs/._notes.txt" are both treated as resource forks.
bool isResourceFork(const QString &name)
{
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral("__MACOSX")) || parts.last().startsWith(QLatin1String("._"));
}

bool isFile(zip_t *archive, zip_uint64_t index, const char *name)
{
    const qsizetype length = qstrlen(name);
    // An empty name or a name ending in '/' is a folder.
    if (length == 0 || name[length - 1] == '/')
        return false;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        // A Unix zip stores st_mode in the high 16 bits. A type of 0 means none was recorded and
        // counts as a file, as do entries whose attributes cannot be read or that come from other
        // systems.
        const mode_t type = (attributes >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG)
            return false; // a link or a folder recorded by a Unix zip
    }
    return true;
}

// The entry's bytes, or none when it is too large or cannot be read.
std::optional<QByteArray> readEntry(zip_t *archive, zip_uint64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size must be known and within the limit before any bytes are read.
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > zip_uint64_t(kZipTextEntryLimit))
        return std::nullopt;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        return std::nullopt;
    // One byte more than allowed shows an entry whose header understates its size.
    QByteArray content(qsizetype(stat.size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    // Reads until the buffer is full or the entry ends. Any read error drops the whole entry.
    while (filled < content.size()) {
        const zip_int64_t n = zip_fread(file.get(), content.data() + filled, zip_uint64_t(content.size() - filled));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += qsizetype(n);
    }
    // Filling the extra byte means the entry holds more data than its header claims.
    if (filled > qsizetype(stat.size))
        return std::nullopt;
    content.truncate(filled);
    return content;
}

} // namespace

QString readZipText(const QByteArray &bytes)
{
    // Empty input returns the empty text without involving libzip.
    if (bytes.isEmpty())
        return QString();
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0, libzip reads the data in place and does not free it, so bytes must stay alive
    // while the archive is open; that holds inside this function.
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return QString();
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        // When opening fails the source still belongs to this function. After a successful open
        // the archive owns it, and zip_discard releases both.
        zip_source_free(source);
        return QString();
    }

    QStringList texts;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The total is checked before each entry, so the last entry read can push it past the limit by
    // up to kZipTextEntryLimit.
    for (zip_int64_t i = 0; i < count && total < kZipTextTotalLimit; ++i) {
        const char *name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name || !isFile(archive.get(), zip_uint64_t(i), name) || isResourceFork(QString::fromUtf8(name)))
            continue;
        const auto content = readEntry(archive.get(), zip_uint64_t(i));
        if (!content)
            continue;
        total += content->size();
        texts << decodeTextBytes(*content);
    }
    // An archive with no readable files yields the empty text.
    return texts.join(QStringLiteral("\n#===\n"));
}

} // namespace wendrake
