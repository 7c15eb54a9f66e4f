/*
 * Cuts one proxy out of a JSON proxy configuration, together with the proxies it reaches through
 * its "detour" field, and prints the result as a configuration of its own. singleProxyConfig tries
 * the stored configuration first. There it matches on the base tag and narrows by port, then by
 * host, until one proxy is left. Failing that, it takes the generated configuration, matched by
 * exact tag and checked by port. decode turns each source text into a JSON object or nothing,
 * items lists the proxy objects under "outbounds" then "endpoints", and extract walks the detours
 * and sorts the copies back into the two lists.
 */
#include "features/proxy/model/single_proxy_config.h"

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>
#include <vector>

namespace wendrake {

namespace {

using nlohmann::ordered_json;

// A detour that names a tag containing this mark is neither followed nor kept in the extract.
const QString kHideMark = QStringLiteral("§hide§");
// Only the first occurrence counts in baseTag: "A § b § c" has the base "A".
const QString kBaseMark = QStringLiteral(" § ");
// Deeper documents are refused while they are read: writing one out again would recurse.
constexpr int kMaxDepth = 128;

// Gives none for absent or empty text, for any parse error, for a top-level value that is not an
// object, and for nesting beyond kMaxDepth, because the callback's throw is caught by the
// catch-all below.
std::optional<ordered_json> decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    try {
        // The callback sees every parse event with its depth; returning true keeps every value, so
        // its only job is the depth limit.
        ordered_json::parser_callback_t tooDeep = [](int depth, ordered_json::parse_event_t, ordered_json &) {
            if (depth > kMaxDepth)
                throw std::runtime_error("too deep");
            return true;
        };
        ordered_json doc = ordered_json::parse(bytes.begin(), bytes.end(), tooDeep);
        if (!doc.is_object())
            return std::nullopt;
        return doc;
    } catch (...) {
        return std::nullopt;
    }
}

// The objects of "outbounds", then those of "endpoints".
std::vector<const ordered_json *> items(const ordered_json &config)
{
    // Holds pointers into config, so the result is usable only while config lives unchanged; lists
    // that are not arrays and entries that are not objects are skipped.
    std::vector<const ordered_json *> out;
    for (const char *key : {"outbounds", "endpoints"}) {
        const auto list = config.find(key);
        if (list == config.end() || !list->is_array())
            continue;
        for (const auto &entry : *list)
            if (entry.is_object())
                out.push_back(&entry);
    }
    return out;
}

// Gives every proxy a comparable text key: a missing tag reads as "null", the same text a JSON
// null tag dumps to, and a number tag 7 reads as "7".
QString tagText(const ordered_json &proxy)
{
    const auto tag = proxy.find("tag");
    if (tag == proxy.end())
        return QStringLiteral("null");
    if (tag->is_string())
        return QString::fromStdString(tag->get<std::string>());
    // Compact dump; the replace handler substitutes invalid UTF-8 instead of throwing.
    return QString::fromStdString(tag->dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// Port 0 means there is nothing to check, and a proxy without a port (or with a null one) cannot
// disagree. An integer must match exactly, and a float such as 443.0 agrees with 443. Any other
// type, such as the string "443", disagrees.
bool portAgrees(const ordered_json &proxy, quint32 port)
{
    if (port == 0)
        return true;
    const auto value = proxy.find("server_port");
    if (value == proxy.end() || value->is_null())
        return true;
    if (value->is_number_integer())
        return value->get<qint64>() == qint64(port);
    if (value->is_number_float())
        return value->get<double>() == double(port);
    return false;
}

// An empty host means there is nothing to check, and a missing or null server cannot disagree;
// otherwise only an equal string agrees.
bool hostAgrees(const ordered_json &proxy, const QString &host)
{
    if (host.isEmpty())
        return true;
    const auto value = proxy.find("server");
    if (value == proxy.end() || value->is_null())
        return true;
    return value->is_string() && QString::fromStdString(value->get<std::string>()) == host;
}

QString extract(const ordered_json &config, const ordered_json &start)
{
    // A repeated tag keeps the last proxy that carries it, since later assignments overwrite
    // earlier ones.
    std::map<QString, const ordered_json *> index;
    for (const ordered_json *proxy : items(config))
        index[tagText(*proxy)] = proxy;

    // The chain in its order; a tag met again ends it (a loop of detours).
    std::vector<std::pair<QString, ordered_json>> chain;
    const auto inChain = [&chain](const QString &tag) {
        for (const auto &[known, copy] : chain)
            if (known == tag)
                return true;
        return false;
    };
    // Each hop is copied, so the source configuration stays as it was. The walk stops at a detour
    // that is not a string, is hidden, names no known tag, or names a tag already in the chain.
    for (const ordered_json *at = &start; at;) {
        const QString tag = tagText(*at);
        if (inChain(tag))
            break;
        ordered_json copy = *at;
        // The copy loses "domain_resolver" whatever the hop is.
        copy.erase("domain_resolver");
        const ordered_json *next = nullptr;
        const auto detour = copy.find("detour");
        if (detour != copy.end() && detour->is_string()) {
            const QString named = QString::fromStdString(detour->get<std::string>());
            if (!named.contains(kHideMark))
                if (const auto found = index.find(named); found != index.end())
                    next = found->second;
        }
        // A detour that is not followed is dropped, so a hidden or unknown tag does not appear in
        // the extract.
        if (!next)
            copy.erase("detour");
        chain.emplace_back(tag, std::move(copy));
        at = next;
    }

    // The tags under "endpoints" decide which list each hop goes back into; a tag found there goes
    // to endpoints even if an outbound carries it too.
    std::vector<QString> endpointTags;
    if (const auto endpoints = config.find("endpoints"); endpoints != config.end() && endpoints->is_array())
        for (const auto &entry : *endpoints)
            if (entry.is_object())
                endpointTags.push_back(tagText(entry));
    const auto isEndpoint = [&endpointTags](const QString &tag) {
        return std::find(endpointTags.begin(), endpointTags.end(), tag) != endpointTags.end();
    };

    // The chain always holds the start, because inChain is false on an empty chain. Only that
    // first hop is renamed: "A § 2" becomes "A".
    chain.front().second["tag"] = baseTag(chain.front().first).toStdString();
    ordered_json outbounds = ordered_json::array();
    ordered_json endpoints = ordered_json::array();
    for (auto &[tag, copy] : chain)
        (isEndpoint(tag) ? endpoints : outbounds).push_back(std::move(copy));
    ordered_json result = ordered_json::object();
    // A list with no hops is left out rather than written empty.
    if (!outbounds.empty())
        result["outbounds"] = std::move(outbounds);
    if (!endpoints.empty())
        result["endpoints"] = std::move(endpoints);
    return QString::fromStdString(result.dump(2, ' ', false, ordered_json::error_handler_t::replace));
}

} // namespace

bool isHiddenTag(const QString &tag)
{
    return tag.contains(kHideMark);
}

QString baseTag(const QString &tag)
{
    // Example: " A § 2 " cuts to " A", then trims to "A"; a tag without the mark is only trimmed.
    const qsizetype mark = tag.indexOf(kBaseMark);
    return (mark < 0 ? tag : tag.left(mark)).trimmed();
}

std::optional<QString> singleProxyConfig(const QString &tag, const QString &host, quint32 port,
                                         const ProxyConfigSource &source)
{
    // Every proxy of the stored configuration whose base tag equals the wanted one is a candidate,
    // so "A § 1" and "A § 2" both match "A".
    if (const auto raw = decode(source.raw)) {
        const QString base = baseTag(tag);
        std::vector<const ordered_json *> candidates;
        for (const ordered_json *proxy : items(*raw))
            if (baseTag(tagText(*proxy)) == base)
                candidates.push_back(proxy);
        // Each narrowing runs once, port before host, and only while more than one is left.
        const auto narrow = [&candidates](const auto &agrees) {
            // Example: candidates on ports 443, 443 and 8443 with port 443 leave two, which the
            // host then narrows. A single candidate is kept even if its port differs, and a
            // narrowing may also leave none.
            if (candidates.size() <= 1)
                return;
            std::erase_if(candidates, [&agrees](const ordered_json *p) { return !agrees(*p); });
        };
        narrow([port](const ordered_json &p) { return portAgrees(p, port); });
        narrow([&host](const ordered_json &p) { return hostAgrees(p, host); });
        // Zero candidates, or several still left, fall through to the generated source.
        if (candidates.size() == 1)
            return extract(*raw, *candidates.front());
    }
    // Here the full tag must match exactly, and the first matching proxy decides. A port conflict
    // returns none without looking at later proxies.
    if (const auto generated = decode(source.generated)) {
        const std::string exact = tag.toStdString();
        for (const ordered_json *proxy : items(*generated)) {
            const auto t = proxy->find("tag");
            if (t == proxy->end() || !t->is_string() || t->get<std::string>() != exact)
                continue;
            const auto p = proxy->find("server_port");
            // A present, non-null port must be a number equal to the wanted one; port 0 skips the
            // check.
            if (port != 0 && p != proxy->end() && !p->is_null() && !(p->is_number() && p->get<double>() == double(port)))
                return std::nullopt;
            return extract(*generated, *proxy);
        }
    }
    return std::nullopt;
}

} // namespace wendrake
