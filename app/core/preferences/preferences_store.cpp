/*
 * Holds preferences as a JSON object in one file and keeps them in memory as a map from key to a
 * typed value. Reading converts each JSON value to a PreferenceValue. Writing turns the whole map
 * back into JSON and rewrites the file. The in-memory map is replaced only after the file has been
 * written, so memory never gets ahead of disk. The shared provider opens the file in the app's
 * base directory. If that open fails, it sets the damaged file aside once and tries again.
 */
#include "core/preferences/preferences_store.h"

#include "core/directories/app_directories.h"
#include "core/directories/private_files.h"
#include "core/logger/logger.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace wendrake {

namespace {

Logger &storeLog()
{
    return infraLogger(QStringLiteral("PreferencesStore"));
}

Logger &openLog()
{
    return appLogger(QStringLiteral("preferences"));
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Each JSON kind maps to one PreferenceValue alternative. Null, objects and unsupported arrays
// give none, so open() skips that key with a warning.
std::optional<PreferenceValue> fromJson(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return fromUtf8(value.get<std::string>());
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return qint64(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // An unsigned number above the qint64 maximum, such as 9223372036854775808, is rejected
        // rather than wrapping to a negative value.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    case nlohmann::json::value_t::array: {
        QStringList list;
        for (const auto &element : value) {
            // One non-text element, as in ["a", 1], rejects the whole array.
            if (!element.is_string())
                return std::nullopt;
            list.append(fromUtf8(element.get<std::string>()));
        }
        return list;
    }
    default:
        return std::nullopt;
    }
}

// The inverse of fromJson. Texts become UTF-8 strings and qint64 becomes std::int64_t.
nlohmann::json toJson(const PreferenceValue &value)
{
    return std::visit(
        [](const auto &v) -> nlohmann::json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>) {
                return utf8(v);
            } else if constexpr (std::is_same_v<V, QStringList>) {
                nlohmann::json list = nlohmann::json::array();
                for (const QString &s : v)
                    list.push_back(utf8(s));
                return list;
            } else if constexpr (std::is_same_v<V, qint64>) {
                return std::int64_t(v);
            } else {
                // Booleans and real numbers go straight into JSON.
                return v;
            }
        },
        value);
}

// Wraps a result that is already known in a task that completes at once.
QCoro::Task<std::expected<void, QString>> done(std::expected<void, QString> result)
{
    co_return result;
}

// Keeps a damaged file under the backup name; removes it only when it cannot be moved.
void keepAside(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    // A file named preferences.json is kept as preferences.broken.json. Any earlier backup is
    // removed first, since QFile::rename does not overwrite an existing target.
    const QString backup = preferencesBackupPath(path);
    QFile::remove(backup);
    if (QFile::rename(path, backup)) {
        openLog().warning(QStringLiteral("damaged preferences kept as [%1]").arg(backup));
        return;
    }
    // If the file can be neither moved nor removed, the second open in openShared meets the same
    // damage and fails.
    if (QFile::remove(path))
        openLog().warning(QStringLiteral("damaged preferences could not be kept, removed [%1]").arg(path));
}

QCoro::Task<ProviderResult<PreferencesStore>> openShared(Ref ref)
{
    openLog().debug(QStringLiteral("initializing preferences"));
    // An error from the directories provider becomes this provider's error, and no file is
    // touched.
    const auto directories = co_await ref.future(appDirectoriesProvider);
    if (!directories)
        co_return std::unexpected(directories.error());
    const QString path = directories->baseDir.filePath(QString::fromLatin1(PreferencesStore::fileName));
    auto store = PreferencesStore::open(path);
    if (!store) {
        openLog().error(QStringLiteral("error initializing preferences"), store.error());
        keepAside(path);
        // There is one retry. Once the file is gone, open() finds no file and returns an empty
        // store.
        store = PreferencesStore::open(path);
        if (!store)
            co_return std::unexpected(ProviderError{store.error()});
    }
    co_return *store;
}

} // namespace

// Kept alive, so the file is opened once for the life of the container.
const AsyncProvider<PreferencesStore> sharedPreferencesProvider(QStringLiteral("sharedPreferencesProvider"),
                                                                Lifetime::keepAlive, &openShared);

QString preferenceKindName(const PreferenceValue &value)
{
    static const char *const names[] = {"text", "boolean", "integer", "real number", "list of texts"};
    // The table is indexed by value.index(), so its order must follow the order of the
    // alternatives in PreferenceValue.
    return QString::fromLatin1(names[value.index()]);
}

QString preferencesBackupPath(const QString &storePath)
{
    const QFileInfo info(storePath);
    // completeBaseName drops only the last suffix, so "a.b.json" becomes "a.b.broken.json".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".broken.") + info.suffix());
}

std::expected<PreferencesStore, QString> PreferencesStore::open(const QString &path)
{
    PreferencesStore store(path);
    QFile file(path);
    // A missing file is not an error. The store starts empty, and the file is created at the first
    // write.
    if (!file.exists())
        return store;
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read [%1]: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::parse_error &e) {
        // The parser's own text quotes what it read, which may be a secret.
        return std::unexpected(QStringLiteral("[%1] is not valid JSON (at byte %2)").arg(path).arg(e.byte));
    } catch (const nlohmann::json::exception &e) {
        // A number out of range and the like: damaged all the same; the text is left out for the same reason.
        return std::unexpected(QStringLiteral("[%1] is not valid JSON (error %2)").arg(path).arg(e.id));
    }
    if (!document.is_object())
        return std::unexpected(QStringLiteral("[%1] does not hold a JSON object").arg(path));
    // A value of an unknown kind drops only its own key, not the whole store.
    for (const auto &[key, value] : document.items()) {
        if (auto v = fromJson(value))
            store.d->values.emplace(fromUtf8(key), std::move(*v));
        else
            storeLog().warning(QStringLiteral("ignoring stored preference of unknown kind [%1]").arg(fromUtf8(key)));
    }
    return store;
}

std::optional<PreferenceValue> PreferencesStore::get(const QString &key) const
{
    const auto it = d->values.find(key);
    if (it == d->values.end())
        return std::nullopt;
    return it->second;
}

QStringList PreferencesStore::keys() const
{
    // The keys come in the map's sorted order.
    QStringList out;
    for (const auto &entry : d->values)
        out.append(entry.first);
    return out;
}

// Writes finish at once; the tasks keep the store's interface asynchronous.
QCoro::Task<std::expected<void, QString>> PreferencesStore::set(const QString &key, PreferenceValue value) const
{
    // JSON has no form for NaN or infinity, so such a value is refused before anything is written.
    if (const double *real = std::get_if<double>(&value); real && !std::isfinite(*real))
        return done(std::unexpected(QStringLiteral("a real number that is not finite cannot be stored")));
    // The change is made on a copy. If the write fails, d->values keeps its old contents.
    auto values = d->values;
    values[key] = std::move(value);
    return done(replace(std::move(values)));
}

QCoro::Task<std::expected<void, QString>> PreferencesStore::remove(const QString &key) const
{
    // Removing an absent key succeeds without writing the file.
    if (!d->values.contains(key))
        return done({});
    auto values = d->values;
    values.erase(key);
    return done(replace(std::move(values)));
}

QCoro::Task<std::expected<void, QString>> PreferencesStore::clear() const
{
    // Writes an empty object, so the file stays valid and reopens as an empty store.
    return done(replace({}));
}

std::expected<void, QString> PreferencesStore::replace(std::map<QString, PreferenceValue> values) const
{
    // ordered_json keeps insertion order. Since the map is sorted, the file lists keys sorted,
    // indented by two spaces.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto &[key, value] : values)
        document[utf8(key)] = toJson(value);
    const QByteArray bytes = QByteArray::fromStdString(document.dump(2));

    const auto written = writeOwnerOnlyFile(d->path, bytes);
    // On a write failure its message is returned, and the values in memory stay as they were.
    if (!written)
        return written;
    d->values = std::move(values);
    return {};
}

} // namespace wendrake
