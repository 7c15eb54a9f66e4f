/*
 * Turns a JSON configuration into a self-contained snapshot. Each local file it names is read,
 * checked and collected as a numbered resource, and its path in the JSON becomes
 * "resources/<name>". Snapshot walks the parsed tree and decides from a string's key and its
 * enclosing object whether the string names a file. It then resolves the path against the working
 * directory, refuses paths outside it or into the client identity, and enforces the total size
 * limit. snapshotVpnConfiguration parses the file, runs one walk and serialises the rewritten
 * JSON.
 */
#include "quorvelcore/desktop/vpn_configuration_snapshot.h"

#include "core/logger/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace wendrake {
namespace {

using Json = nlohmann::ordered_json;

// Any string under one of these keys is taken as a file path, at any depth.
constexpr std::array<std::string_view, 5> kFileKeys{"certificate_path", "key_path", "client_certificate_path",
                                                    "client_key_path", "private_key_path"};

Logger &snapshotLog()
{
    return infraLogger(QStringLiteral("VpnConfigurationSnapshot"));
}

bool isFileKey(const std::optional<std::string> &key)
{
    return key && std::find(kFileKeys.begin(), kFileKeys.end(), *key) != kFileKeys.end();
}

// A "path" names a rule-set file when its object sits under a "geoip" or "geosite" key, or when
// the object itself has "type": "local".
bool isRuleSetHolder(const Json *holder, const std::optional<std::string> &holderKey)
{
    if (holderKey && (*holderKey == "geoip" || *holderKey == "geosite"))
        return true;
    if (!holder || !holder->is_object())
        return false;
    const auto type = holder->find("type");
    return type != holder->end() && type->is_string() && type->get<std::string>() == "local";
}

// Example: index 0 and "rules\geo ip.srs" are cut after the last slash or backslash to "geo
// ip.srs", which becomes "0-geo_ip.srs". The index keeps equal base names apart.
std::string resourceName(size_t index, const QString &value)
{
    const qsizetype cut = std::max(value.lastIndexOf(QLatin1Char('/')), value.lastIndexOf(QLatin1Char('\\')));
    QString base = value.mid(cut + 1);
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9._-]"));
    base.replace(other, QStringLiteral("_"));
    return std::to_string(index) + "-" + base.toStdString();
}

class Snapshot {
public:
    explicit Snapshot(const QString &workingDir)
        : m_workingDir(workingDir), m_canonicalWorkingDir(QFileInfo(workingDir).canonicalFilePath())
    {
    }

    // An object passes itself as holder and its own key as holderKey to each member; an array
    // passes its key, holder and holderKey unchanged to each item. Example: in
    // {"rule_set":[{"type":"local","path":"a.srs"}]}, the inner "path" sees the item object as its
    // holder, whose type is "local", so a.srs is inlined. Empty strings are left as they are.
    void visit(Json &value, const std::optional<std::string> &key, const Json *holder,
               const std::optional<std::string> &holderKey)
    {
        if (value.is_string()) {
            const auto &text = value.get_ref<const std::string &>();
            if (!text.empty() && (isFileKey(key) || (key == "path" && isRuleSetHolder(holder, holderKey))))
                value = inlineFile(QString::fromStdString(text));
        } else if (value.is_object()) {
            for (auto member = value.begin(); member != value.end(); ++member)
                visit(member.value(), member.key(), &value, key);
        } else if (value.is_array()) {
            for (auto &item : value)
                visit(item, key, holder, holderKey);
        }
    }

    // Moves the list out; a second call returns an empty list.
    std::vector<std::pair<std::string, QByteArray>> takeResources() { return std::move(m_resources); }

private:
    std::string inlineFile(const QString &value)
    {
        const QString path = localPath(value);
        QFile file(path);
        // QFileInfo reports size 0 for a missing file. That passes the first check, and the
        // failure then comes from open.
        const qint64 size = QFileInfo(path).size();
        // checked before reading, so an oversized file is never held in memory
        if (m_total + size > kVpnSnapshotLimit)
            throw std::runtime_error(
                "Local VPN resources exceed the 32 MB snapshot limit. Use remote rule sets for large files.");
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the local VPN resource " + value.toStdString() + ": " +
                                     file.errorString().toStdString());
        QByteArray bytes = file.readAll();
        m_total += bytes.size();
        // Checked again after reading, since the file may have grown between the size query and
        // the read.
        if (m_total > kVpnSnapshotLimit)
            throw std::runtime_error(
                "Local VPN resources exceed the 32 MB snapshot limit. Use remote rule sets for large files.");
        // Named by the count so far, so the first resource is "0-...", the second "1-...".
        std::string name = resourceName(m_resources.size(), value);
        m_resources.emplace_back(name, std::move(bytes));
        return "resources/" + name;
    }

    // The file a value names, only when it lies inside the working directory;
    // a downloaded configuration must not ship other files to the service.
    QString localPath(const QString &value)
    {
        // Splitting on both separators catches a ".." anywhere, even in "a/../b", which would
        // resolve inside the directory.
        const QStringList parts = value.split(QRegularExpression(QStringLiteral("[/\\\\]")));
        const bool climbs = parts.contains(QStringLiteral(".."));
        const QString joined = QDir::isAbsolutePath(value) ? value : QDir(m_workingDir).filePath(value);
        // symbolic links are followed; a missing file is judged by its written path
        const QString canonical = QFileInfo(joined).canonicalFilePath();
        // If the file exists, both sides are canonical; if it is missing, both are cleaned
        // absolute paths, so the two are always compared in the same form.
        const QString base =
            canonical.isEmpty() ? QDir::cleanPath(QDir(m_workingDir).absolutePath()) : m_canonicalWorkingDir;
        const QString target = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(joined).absoluteFilePath()) : canonical;
        // A separator is required after the base, so neither the working directory itself nor a
        // sibling such as "/w2" beside "/w" counts as inside.
        const bool inside = !base.isEmpty() && target.startsWith(base + QLatin1Char('/'));
        if (climbs || !inside) {
            snapshotLog().warning(
                QStringLiteral("refused a local VPN resource outside the working directory [%1]").arg(value));
            throw std::runtime_error("The configuration names a local file outside the app's folder: " +
                                     value.toStdString());
        }
        // The part below the working directory, for example "grpc/ca.pem" or "certs/Client.KEY";
        // both of these are refused.
        if (isPrivate(target.mid(base.size() + 1))) {
            logger().warning(QStringLiteral("refused a local VPN resource that is a private file [%1]").arg(value));
            throw std::runtime_error("The configuration names a private file of the app: " + value.toStdString());
        }
        return joined;
    }

    // The client identity (its folder, and its key wherever a copy lies) never travels with a
    // downloaded configuration. Compared without case: Windows names these files so.
    static bool isPrivate(const QString &relative)
    {
        const QString folder = QStringLiteral("grpc");
        // Matches the grpc folder itself, anything beneath it, and a file named client.key in any
        // folder.
        return relative.compare(folder, Qt::CaseInsensitive) == 0 ||
               relative.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive) ||
               relative.section(QLatin1Char('/'), -1).compare(QStringLiteral("client.key"), Qt::CaseInsensitive) == 0;
    }

    QString m_workingDir;
    QString m_canonicalWorkingDir;
    // Bytes read so far, summed over every resource of this walk.
    qint64 m_total = 0;
    std::vector<std::pair<std::string, QByteArray>> m_resources;
};

} // namespace

QCoro::Task<VpnConfigurationSnapshot> snapshotVpnConfiguration(QString configPath, QString workingDir)
{
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the configuration " + configPath.toStdString() + ": " +
                                 file.errorString().toStdString());
    Json document;
    try {
        // A parse failure becomes a runtime_error that carries the parser's message.
        document = Json::parse(file.readAll().toStdString());
    } catch (const Json::exception &error) {
        throw std::runtime_error(std::string("the configuration is not JSON: ") + error.what());
    }
    Snapshot snapshot(workingDir);
    snapshot.visit(document, std::nullopt, nullptr, std::nullopt);
    VpnConfigurationSnapshot out;
    // An indent of -1 gives compact output; invalid UTF-8 in strings is replaced instead of
    // throwing.
    out.configContent = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    out.resources = snapshot.takeResources();
    co_return out;
}

} // namespace wendrake
