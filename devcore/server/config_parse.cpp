/*
 * Turns a profile text into a proxy configuration JSON object and reads its outbounds back out.
 * parseProfile trims the text. A text starting with '{' goes to jsonProfile, which checks it and
 * returns it unchanged. Any other text goes to linksProfile, which turns each proxy link into one
 * outbound through urlOutbound, or through vmessOutbound for vmess links, and gives repeated tags
 * numeric suffixes. outboundsOf then turns a configuration into Outbound records, attaching
 * insecureReasonOf's verdict to each. It leaves out dns entries and entries without a tag.
 */
#include "server/config_parse.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <set>

namespace wendrake::devcore {
namespace {

using nlohmann::ordered_json;

// outboundsOf skips entries of these types, because they are not proxies.
const std::set<std::string> kNonProxyTypes = {"dns"};

std::string trimmed(const std::string &text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// Line breaks are removed first, so a body wrapped over many lines decodes as one block. The
// standard alphabet is tried first, then the URL-safe one, and the first that reports success
// wins. If neither does, the result is an empty array, and callers treat that as nothing found
// rather than as an error.
QByteArray decodeBase64(const QByteArray &text)
{
    QByteArray clean = text.trimmed();
    clean.replace('\n', "").replace('\r', "");
    for (const auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        auto result = QByteArray::fromBase64Encoding(clean, options);
        if (result)
            return *result;
    }
    return {};
}

// TLS and transport from a link's query (vless, trojan) in the outbound's own form.
void addTransport(ordered_json &out, const QUrlQuery &query, const QString &defaultSecurity)
{
    // Without a "security" item, the caller's default applies: trojan and https links pass "tls",
    // the others pass an empty value.
    const QString security = query.hasQueryItem("security") ? query.queryItemValue("security") : defaultSecurity;
    const QString sni = query.queryItemValue("sni", QUrl::FullyDecoded);
    // An sni alone is enough to turn TLS on. For example, a vless link with sni=a.com and no
    // security item gets {"enabled":true,"server_name":"a.com"}.
    if (security == "tls" || security == "reality" || !sni.isEmpty()) {
        ordered_json tls = {{"enabled", true}};
        if (!sni.isEmpty())
            tls["server_name"] = sni.toStdString();
        // Only "1" or "true" set insecure; "0", "false" or any other value leave the key out.
        const QString insecure = query.queryItemValue("allowInsecure");
        if (insecure == "1" || insecure == "true")
            tls["insecure"] = true;
        if (query.hasQueryItem("alpn")) {
            ordered_json alpn = ordered_json::array();
            // Empty items are dropped, so "h2,,http/1.1" becomes ["h2","http/1.1"].
            for (const QString &item : query.queryItemValue("alpn", QUrl::FullyDecoded).split(',', Qt::SkipEmptyParts))
                alpn.push_back(item.toStdString());
            tls["alpn"] = alpn;
        }
        // The pbk and sid values are copied as given; when they are missing they become empty
        // strings.
        if (security == "reality")
            tls["reality"] = {{"enabled", true},
                              {"public_key", query.queryItemValue("pbk", QUrl::FullyDecoded).toStdString()},
                              {"short_id", query.queryItemValue("sid", QUrl::FullyDecoded).toStdString()}};
        out["tls"] = tls;
    }
    const QString type = query.queryItemValue("type");
    // A missing type or "tcp" adds no transport block, because plain TCP needs none.
    if (!type.isEmpty() && type != "tcp") {
        ordered_json transport = {{"type", type.toStdString()}};
        const QString path = query.queryItemValue("path", QUrl::FullyDecoded);
        const QString host = query.queryItemValue("host", QUrl::FullyDecoded);
        if (type == "ws") {
            // A websocket path defaults to "/", and the host goes into a Host header.
            transport["path"] = path.isEmpty() ? "/" : path.toStdString();
            if (!host.isEmpty())
                transport["headers"] = {{"Host", host.toStdString()}};
        } else if (type == "http" || type == "h2") {
            // Both "http" and "h2" become transport type "http", with the host as a one-element
            // array.
            transport["type"] = "http";
            transport["path"] = path.isEmpty() ? "/" : path.toStdString();
            if (!host.isEmpty())
                transport["host"] = ordered_json::array({host.toStdString()});
        } else if (type == "grpc") {
            // grpc takes only serviceName. Any other type keeps just its "type" key.
            transport["service_name"] = query.queryItemValue("serviceName", QUrl::FullyDecoded).toStdString();
        }
        out["transport"] = transport;
    }
}

std::optional<ordered_json> vmessOutbound(const QString &link)
{
    const auto doc = QJsonDocument::fromJson(decodeBase64(link.mid(8).toUtf8()));
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QString server = o.value("add").toString();
    // Going through QVariant accepts both "443" and 443. Non-numeric text gives 0, which the range
    // check below rejects.
    const int port = o.value("port").toVariant().toInt();
    if (server.isEmpty() || port <= 0 || port > 65535)
        return std::nullopt;
    // The tag falls back to the server address when "ps" is missing. The cipher is "auto" when
    // "scy" is missing.
    ordered_json out = {{"type", "vmess"},
                        {"tag", o.value("ps").toString(server).toStdString()},
                        {"server", server.toStdString()},
                        {"server_port", port},
                        {"uuid", o.value("id").toString().toStdString()},
                        {"alter_id", o.value("aid").toVariant().toInt()},
                        {"security", o.value("scy").toString("auto").toStdString()}};
    QUrlQuery query;
    if (o.value("tls").toString() == "tls")
        query.addQueryItem("security", "tls");
    if (!o.value("sni").toString().isEmpty())
        query.addQueryItem("sni", o.value("sni").toString());
    if (!o.value("net").toString().isEmpty())
        query.addQueryItem("type", o.value("net").toString());
    if (!o.value("path").toString().isEmpty())
        query.addQueryItem("path", o.value("path").toString());
    if (!o.value("host").toString().isEmpty())
        query.addQueryItem("host", o.value("host").toString());
    addTransport(out, query, {});
    return out;
}

// A link that fails the strict parse is parsed again in tolerant mode. Then only schemes in the
// table below go on, each mapped to an outbound type. For example, both hy2 and hysteria2 give
// "hysteria2", and socks5 gives "socks".
std::optional<ordered_json> urlOutbound(const QString &link)
{
    if (link.startsWith("vmess://"))
        return vmessOutbound(link);
    QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl(link, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    static const std::map<QString, std::string> types = {
        {"vless", "vless"},         {"trojan", "trojan"}, {"ss", "shadowsocks"}, {"hysteria2", "hysteria2"},
        {"hy2", "hysteria2"},       {"tuic", "tuic"},     {"socks", "socks"},    {"socks5", "socks"},
        {"hysteria", "hysteria"},   {"http", "http"},     {"https", "http"},
    };
    const auto type = types.find(scheme);
    if (type == types.end())
        return std::nullopt;
    if (scheme == "ss" && url.port() <= 0) {
        // ss://base64(method:password@host:port)#name
        const QString decoded = QString::fromUtf8(
            decodeBase64(url.host().isEmpty() ? link.mid(5).section('#', 0, 0).toUtf8() : url.host().toUtf8()));
        QUrl inner("ss://" + decoded);
        if (inner.port() <= 0)
            return std::nullopt;
        inner.setFragment(url.fragment());
        url = inner;
    }
    // an http(s) address with a path is a subscription, not a proxy
    if ((scheme == "http" || scheme == "https") && !url.path().isEmpty() && url.path() != "/")
        return std::nullopt;
    // Every kind needs a host and a port from 1 to 65535. Links without them are dropped, not
    // reported.
    if (url.host().isEmpty() || url.port() <= 0 || url.port() > 65535)
        return std::nullopt;
    // The decoded fragment names the outbound. Without one, the host is used, so two links to the
    // same host start with the same tag, and linksProfile later makes it unique.
    const QString name = url.fragment(QUrl::FullyDecoded);
    ordered_json out = {{"type", type->second},
                        {"tag", (name.isEmpty() ? url.host() : name).toStdString()},
                        {"server", url.host().toStdString()},
                        {"server_port", url.port()}};
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString password = url.password(QUrl::FullyDecoded);
    const QUrlQuery query(url);
    if (type->second == "vless" || type->second == "tuic")
        out["uuid"] = user.toStdString();
    if (type->second == "vless" && query.hasQueryItem("flow"))
        out["flow"] = query.queryItemValue("flow").toStdString();
    // A user with no password is base64 text holding "method:password". Either way, the split is
    // at the first colon, so "aes-128-gcm:a:b" gives method aes-128-gcm and password "a:b". Only
    // the plugin name before ';' is kept.
    if (type->second == "shadowsocks") {
        QString credentials = user;
        if (password.isEmpty())
            credentials = QString::fromUtf8(decodeBase64(user.toUtf8()));
        else
            credentials += ":" + password;
        if (!credentials.contains(':'))
            return std::nullopt;
        out["method"] = credentials.section(':', 0, 0).toStdString();
        out["password"] = credentials.section(':', 1).toStdString();
        if (query.hasQueryItem("plugin"))
            out["plugin"] = query.queryItemValue("plugin", QUrl::FullyDecoded).section(';', 0, 0).toStdString();
    } else if (type->second == "socks" || type->second == "http") {
        if (!user.isEmpty())
            out["username"] = user.toStdString();
        if (!password.isEmpty())
            out["password"] = password.toStdString();
    } else if (type->second == "tuic") {
        if (!password.isEmpty())
            out["password"] = password.toStdString();
    } else if (type->second != "vless") {
        // The remaining kinds (trojan, hysteria, hysteria2) carry their secret in the user part of
        // the URL.
        out["password"] = user.toStdString();
    }
    // vless and trojan get full TLS and transport handling, with trojan defaulting to TLS. https
    // gets TLS by default. The other kinds get only a bare TLS block, and only when an sni is
    // given.
    if (type->second == "vless" || type->second == "trojan" || type->second == "vmess")
        addTransport(out, query, type->second == "trojan" ? QStringLiteral("tls") : QString());
    else if (scheme == "https")
        addTransport(out, query, QStringLiteral("tls"));
    else if (query.hasQueryItem("sni"))
        out["tls"] = {{"enabled", true}, {"server_name", query.queryItemValue("sni").toStdString()}};
    return out;
}

// A body with no "://" at all is taken to be base64 of the link list. Splitting on '\n' and
// trimming each line also drops any '\r'. Lines that are not valid links are skipped without
// notice. An error is returned only when no outbound is left.
std::expected<ordered_json, std::string> linksProfile(const std::string &text)
{
    QString body = QString::fromStdString(text);
    if (!body.contains("://"))
        body = QString::fromUtf8(decodeBase64(body.toUtf8()));
    ordered_json outbounds = ordered_json::array();
    std::set<std::string> tags;
    for (const QString &line : body.split('\n')) {
        auto outbound = urlOutbound(line.trimmed());
        if (!outbound)
            continue;
        // tags name outbounds, so they must be unique
        const std::string base = (*outbound)["tag"];
        // Repeats get suffixes counted from 2: three links named "HK" become "HK", "HK 2" and "HK
        // 3".
        std::string tag = base;
        for (int i = 2; tags.contains(tag); ++i)
            tag = base + " " + std::to_string(i);
        tags.insert(tag);
        (*outbound)["tag"] = tag;
        outbounds.push_back(std::move(*outbound));
    }
    if (outbounds.empty())
        return std::unexpected("no proxy links or configuration found");
    // The result holds only "outbounds": links carry no routing or other settings.
    return ordered_json{{"outbounds", outbounds}};
}

std::expected<ordered_json, std::string> jsonProfile(const std::string &text)
{
    // Parsing runs with exceptions off, so invalid JSON gives a discarded value instead of
    // throwing.
    ordered_json config = ordered_json::parse(text, nullptr, false);
    if (config.is_discarded())
        return std::unexpected("the configuration is not valid JSON");
    if (!config.is_object())
        return std::unexpected("the configuration is not a JSON object");
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array() || outbounds->empty())
        return std::unexpected("the configuration has no outbounds");
    std::set<std::string> tags;
    for (const auto &outbound : *outbounds) {
        // Every outbound, dns ones included, must be an object with a string type and a non-empty,
        // unique tag. The first outbound that breaks a rule ends the check with its message.
        if (!outbound.is_object() || !outbound.contains("type") || !outbound["type"].is_string())
            return std::unexpected("an outbound has no type");
        const std::string tag = outbound.value("tag", std::string());
        if (tag.empty())
            return std::unexpected("an outbound of type " + outbound["type"].get<std::string>() + " has no tag");
        if (!tags.insert(tag).second)
            return std::unexpected("duplicate outbound tag " + tag);
    }
    // This second pass runs after all tags are collected, so a group may name outbounds listed
    // after it. Each member must be a string naming a known tag.
    for (const auto &outbound : *outbounds)
        for (const auto &member : outbound.value("outbounds", ordered_json::array()))
            if (!member.is_string() || !tags.contains(member.get<std::string>()))
                return std::unexpected("group " + outbound["tag"].get<std::string>() + " names an unknown outbound");
    return config;
}

} // namespace

// Only a leading '{' chooses the JSON path; "[" and anything else are read as links. The catch
// turns library exceptions into an error message. For example, value("tag", std::string()) on a
// numeric tag such as 5 throws a type error and ends up as "invalid configuration: ...".
std::expected<ordered_json, std::string> parseProfile(const std::string &text)
{
    const std::string body = trimmed(text);
    if (body.empty())
        return std::unexpected("the configuration is empty");
    if (body.front() == '{') {
        try {
            return jsonProfile(body);
        } catch (const nlohmann::json::exception &e) {
            return std::unexpected(std::string("invalid configuration: ") + e.what());
        }
    }
    return linksProfile(body);
}

// TLS counts as on only when tls.enabled is the boolean true; the string "true" does not count.
// With TLS on, the only possible reason is insecure set to true without a non-empty certificate
// pin, and the cipher settings are not looked at. For example, vless with TLS on, insecure true
// and a pin gives "". Shadowsocks with method "none" gives "no_cipher", and trojan without TLS
// gives "plaintext".
std::string insecureReasonOf(const ordered_json &entry)
{
    const auto textOf = [&entry](const char *key) {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string type = textOf("type");
    const auto tls = entry.find("tls");
    bool tlsOn = false;
    if (tls != entry.end() && tls->is_object())
        if (const auto enabled = tls->find("enabled"); enabled != tls->end())
            tlsOn = *enabled == true;
    if (tlsOn) {
        const auto insecure = tls->find("insecure");
        const auto pinned = tls->find("certificate_public_key_sha256");
        // A pin that is an empty string or an empty array counts as no pin.
        const bool isPinned = pinned != tls->end() && !pinned->empty();
        return insecure != tls->end() && *insecure == true && !isPinned ? "tls_insecure" : "";
    }
    static const std::set<std::string> plainKinds{"vless", "socks", "http", "trojan", "naive", "anytls"};
    if (type == "shadowsocks") {
        const std::string method = textOf("method");
        return method == "none" || method == "plain" ? "no_cipher" : "";
    }
    if (type == "vmess") {
        const std::string security = textOf("security");
        return security == "none" || security == "zero" ? "no_cipher" : "";
    }
    return plainKinds.contains(type) ? "plaintext" : "";
}

// A missing or non-array "outbounds" gives an empty list. A port that is not an integer from 1 to
// 65535 leaves port at 0. Group members that are not strings are skipped.
std::vector<Outbound> outboundsOf(const ordered_json &config)
{
    std::vector<Outbound> out;
    const auto text = [](const ordered_json &entry, const char *key) {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return out;
    for (const auto &entry : *outbounds) {
        if (!entry.is_object())
            continue;
        Outbound outbound;
        outbound.type = text(entry, "type");
        outbound.tag = text(entry, "tag");
        if (kNonProxyTypes.contains(outbound.type) || outbound.tag.empty())
            continue;
        // The whole JSON entry is copied, so later changes to the configuration do not reach the
        // record.
        outbound.entry = entry;
        outbound.server = text(entry, "server");
        outbound.insecureReason = insecureReasonOf(entry);
        const auto port = entry.find("server_port");
        if (port != entry.end() && port->is_number_integer() && *port > 0 && *port < 65536)
            outbound.port = port->get<uint32_t>();
        const auto members = entry.find("outbounds");
        if (members != entry.end() && members->is_array())
            for (const auto &member : *members)
                if (member.is_string())
                    outbound.members.push_back(member.get<std::string>());
        out.push_back(std::move(outbound));
    }
    return out;
}

} // namespace wendrake::devcore
