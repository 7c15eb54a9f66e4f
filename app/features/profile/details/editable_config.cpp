/*
 * Checks and reduces profile JSON for the details editor. decodeEditableJson drives nlohmann's SAX
 * parser with a handler that first applies its own checks for depth, duplicate keys and numbers
 * that would not survive being written back, then forwards each event to the library's DOM
 * builder. The handler records only the first reason it fails. editableConfig decodes a profile's
 * text, keeps its proxy outbounds and its endpoints array, and writes them into a small two-member
 * document; any text that does not fit that shape is returned unchanged.
 */
#include "features/profile/details/editable_config.h"

#include <cmath>
#include <unordered_set>
#include <vector>

namespace wendrake {

namespace {

using nlohmann::ordered_json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<ordered_json>;

// nlohmann's own document builder behind the checks above; one pass over the text.
class CheckedDom {
public:
    // The false argument turns off exceptions in the DOM builder, so parse errors arrive through
    // callback return values and parse_error rather than as throws.
    explicit CheckedDom(ordered_json &root) : m_dom(root, false) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(ordered_json::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(ordered_json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    // Example: "1e400" is read as infinity and refused; "123456789012345678901234567890" has no
    // '.', 'e' or 'E', so it is an integer beyond 64 bits and refused; "1.5" passes.
    bool number_float(ordered_json::number_float_t v, const std::string &text)
    {
        if (!std::isfinite(v))
            return fail(QStringLiteral("the number %1 is too large").arg(QString::fromStdString(text)));
        // nlohmann reads an integer beyond 64 bits as a double, which rounds it.
        if (text.find_first_of(".eE") == std::string::npos)
            return fail(QStringLiteral("the integer %1 is too large").arg(QString::fromStdString(text)));
        return m_dom.number_float(v, text);
    }
    bool string(std::string &v) { return m_dom.string(v); }
    bool binary(ordered_json::binary_t &v) { return m_dom.binary(v); }
    // Each object opens its own key set, so duplicates are only detected among siblings.
    // {"a":{"a":1}} passes, because the two keys belong to different objects.
    bool start_object(std::size_t n)
    {
        if (!enter())
            return false;
        m_keys.emplace_back();
        return m_dom.start_object(n);
    }
    // insert() reports false when the key is already in the innermost object's set. For
    // {"a":1,"a":2} the second "a" fails.
    bool key(std::string &k)
    {
        if (!m_keys.back().insert(k).second)
            return fail(QStringLiteral("the key \"%1\" appears twice in one object").arg(QString::fromStdString(k)));
        return m_dom.key(k);
    }
    // Pops the set and the depth that start_object pushed. Depth is only checked when a container
    // opens.
    bool end_object()
    {
        m_keys.pop_back();
        --m_depth;
        return m_dom.end_object();
    }
    // Arrays count toward the depth but keep no key set, since their members have no keys.
    bool start_array(std::size_t n) { return enter() && m_dom.start_array(n); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    // The library's own syntax message becomes the reason, unless one of the checks above already
    // set one.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        return fail(QString::fromUtf8(e.what()));
    }

    const QString &error() const { return m_error; }

private:
    bool enter()
    {
        if (++m_depth > kEditableJsonDepth)
            return fail(QStringLiteral("the document is nested more than %1 levels deep").arg(kEditableJsonDepth));
        return true;
    }
    // Keeps only the first reason. It always returns false, which tells sax_parse to stop.
    bool fail(QString why)
    {
        if (m_error.isEmpty())
            m_error = std::move(why);
        return false;
    }

    DomBuilder m_dom;
    std::vector<std::unordered_set<std::string>> m_keys;
    // Counts open containers. With kEditableJsonDepth at 128, opening the 129th nested container
    // fails.
    int m_depth = 0;
    QString m_error;
};

// Non-string values never match, so an outbound whose type or tag is a number is kept.
bool isOneOf(const ordered_json &value, std::initializer_list<const char *> words)
{
    if (!value.is_string())
        return false;
    const auto &text = value.get_ref<const std::string &>();
    for (const char *w : words)
        if (text == w)
            return true;
    return false;
}

} // namespace

std::expected<ordered_json, QString> decodeEditableJson(const std::string &utf8)
{
    ordered_json root;
    CheckedDom handler(root);
    // The strict flag makes any content after the single top-level value an error.
    const bool ok = ordered_json::sax_parse(utf8, &handler, nlohmann::detail::input_format_t::json, true);
    // Both results are checked. If the parser stopped without any callback giving a reason, the
    // generic "not JSON" is used.
    if (!ok || !handler.error().isEmpty())
        return std::unexpected(handler.error().isEmpty() ? QStringLiteral("not JSON") : handler.error());
    return root;
}

EditableConfig editableConfig(const QString &text)
{
    const EditableConfig unchanged{false, text};
    auto decoded = decodeEditableJson(text.toStdString());
    // A top-level array, a scalar, or text that is not JSON is offered as it stands, with isJson
    // false.
    if (!decoded || !decoded->is_object())
        return unchanged;
    const ordered_json &document = *decoded;
    ordered_json chosen = ordered_json::array();
    // Missing or non-array outbounds give an empty list rather than a refusal. Endpoints are
    // treated differently below.
    if (const auto outbounds = document.find("outbounds"); outbounds != document.end() && outbounds->is_array()) {
        for (const ordered_json &outbound : *outbounds) {
            if (!outbound.is_object())
                continue;
            const auto type = outbound.find("type");
            if (type == outbound.end() || type->is_null())
                continue;
            // Example: from
            // [{"type":"vless"},{"type":"selector"},{"type":"direct","tag":"direct"}] only the
            // first outbound is kept; the third is dropped by its tag.
            if (isOneOf(*type, {"selector", "urltest", "dns", "block"}))
                continue;
            if (const auto tag = outbound.find("tag");
                tag != outbound.end() && isOneOf(*tag, {"direct", "bypass", "direct-fragment"}))
                continue;
            chosen.push_back(outbound);
        }
    }
    ordered_json endpoints = ordered_json::array();
    // A null endpoints member counts as absent. A present non-array, such as an object, returns
    // the whole text unchanged.
    if (const auto found = document.find("endpoints"); found != document.end() && !found->is_null()) {
        if (!found->is_array())
            return unchanged;
        endpoints = *found;
    }
    // dump throws on a string it cannot write as UTF-8; any such throw keeps the text unchanged.
    try {
        const std::string out = "{\"outbounds\": " + chosen.dump() + ",\"endpoints\":" + endpoints.dump() + " }";
        return EditableConfig{true, QString::fromStdString(out)};
    } catch (const nlohmann::json::exception &) {
        return unchanged;
    }
}

} // namespace wendrake
