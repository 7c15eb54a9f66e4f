/*
 * Lists the proxies stored in a profile's configuration without building a JSON document. A SAX
 * collector follows the parse and keeps the tag and type of each object in the top-level
 * "outbounds" and "endpoints" arrays, dropping filtered ones. profileProxies runs the parse and
 * joins both lists, and readAndParse adds the file read. readProfileProxies moves that work to a
 * QtConcurrent thread, and readProxyCount and the provider reduce it to a count for a profile id.
 * Lists of the wrong kind become an error, while unparsable text or a top level that is not an
 * object becomes an empty list.
 */
#include "features/proxy/keep_top/profile_proxies.h"

#include "features/profile/data/profile_repository.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <nlohmann/json.hpp>

namespace wendrake {

namespace {

using json = nlohmann::json;

// True for a proxy to leave out: any listed type, any listed tag, or a tag carrying the hide
// marker. For example, tag "direct" is skipped by its tag, while tag "a" with type "vless" is
// kept.
bool skipped(const std::string &tag, const std::string &type)
{
    static const char *const types[] = {"block", "selector", "urltest", "custom", "dns"};
    static const char *const tags[] = {"direct", "bypass", "block", "select", "lowest"};
    for (const char *t : types)
        if (type == t)
            return true;
    for (const char *t : tags)
        if (tag == t)
            return true;
    return tag.find("\xC2\xA7hide\xC2\xA7") != std::string::npos;
}

// Follows the parse event by event: only the two lists and the tag and type of their objects
// are kept. Depth lives in the parser's own stack, so deep nesting costs no recursion.
class ProxyCollector : public nlohmann::json_sax<json> {
public:
    // Filled in parse order and cleared again when their key repeats, so the last occurrence of a
    // key wins.
    std::vector<ProfileProxy> outbounds;
    std::vector<ProfileProxy> endpoints;
    // Once set it stays set, even if a later duplicate key brings a proper list; a later fault
    // overwrites the message.
    std::optional<QString> wrongKind;
    // Stays false for a top-level array or scalar, which profileProxies then answers with an empty
    // list.
    bool topIsObject = false;

    bool null() override { return scalar(Kind::null); }
    bool boolean(bool) override { return scalar(Kind::other); }
    bool number_integer(number_integer_t) override { return scalar(Kind::other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::other); }
    bool number_float(number_float_t, const string_t &) override { return scalar(Kind::other); }
    bool string(string_t &value) override
    {
        // Depth 3 inside an element is the value of one of the element's own keys; only string
        // values of "tag" and "type" are copied.
        if (m_depth == 3 && m_inElement && (m_field == Field::tag || m_field == Field::type))
            (m_field == Field::tag ? m_tag : m_type) = value;
        return scalar(Kind::string);
    }
    bool binary(binary_t &) override { return scalar(Kind::other); }

    bool start_object(std::size_t) override
    {
        // m_depth counts the containers already open: 0 for the document, 1 for a top-level value,
        // 2 for a list element, and 3 for an element's field value.
        if (m_depth == 0)
            topIsObject = true;
        if (m_depth == 1)
            listValue(false);
        // m_list is set only for an array under "outbounds" or "endpoints", so objects nested
        // under other keys never count as elements.
        if (m_depth == 2 && m_list) {
            m_inElement = true;
            m_tag.clear();
            m_type.clear();
        }
        // An object as the value of "tag" or "type" is the wrong kind.
        if (m_depth == 3)
            fieldKind(Kind::other);
        ++m_depth;
        m_field = Field::none;
        return true;
    }
    bool end_object() override
    {
        --m_depth;
        // After the decrement, depth 2 means an element just closed; for example,
        // {"tag":"a","type":"vless"} pushes ("a", "vless").
        if (m_depth == 2 && m_inElement) {
            m_inElement = false;
            if (!skipped(m_tag, m_type))
                m_list->push_back({QString::fromStdString(m_tag), QString::fromStdString(m_type)});
        }
        if (m_depth == 1)
            m_list = nullptr;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (m_depth == 1)
            listValue(true);
        if (m_depth == 3)
            fieldKind(Kind::other);
        ++m_depth;
        return true;
    }
    bool end_array() override
    {
        --m_depth;
        if (m_depth == 1)
            m_list = nullptr;
        return true;
    }
    bool key(string_t &value) override
    {
        // Top-level keys choose the list; a key at depth 3 inside an element chooses the field
        // that the next value fills.
        if (m_depth == 1) {
            m_key = value == "outbounds" ? Key::outbounds : value == "endpoints" ? Key::endpoints : Key::other;
        } else if (m_depth == 3 && m_inElement) {
            m_field = value == "tag" ? Field::tag : value == "type" ? Field::type : Field::none;
            // A repeated key replaces the earlier value, as in a document.
            if (m_field == Field::tag)
                m_tag.clear();
            if (m_field == Field::type)
                m_type.clear();
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        // Returning false stops the parse, and profileProxies then gives an empty list rather than
        // an error.
        m_malformed = true;
        return false;
    }
    bool malformed() const { return m_malformed; }

private:
    enum class Kind { null, string, other };
    enum class Key { none, outbounds, endpoints, other };
    enum class Field { none, tag, type };

    bool scalar(Kind kind)
    {
        if (m_depth == 1)
            listScalar(kind);
        if (m_depth == 3 && m_inElement)
            fieldKind(kind);
        return true;
    }
    // The value of a top-level key opens: a list of proxies, or the wrong kind.
    void listValue(bool isArray)
    {
        if (m_key != Key::outbounds && m_key != Key::endpoints)
            return;
        auto &target = m_key == Key::outbounds ? outbounds : endpoints;
        // Clearing here makes a repeated key replace its earlier list.
        target.clear();
        if (isArray)
            m_list = &target;
        else
            wrongKind = QStringLiteral("\"%1\" is not a list").arg(m_key == Key::outbounds ? "outbounds" : "endpoints");
    }
    void listScalar(Kind kind)
    {
        if (m_key != Key::outbounds && m_key != Key::endpoints)
            return;
        (m_key == Key::outbounds ? outbounds : endpoints).clear();
        // An explicit null counts as a missing list.
        if (kind != Kind::null)
            wrongKind =
                QStringLiteral("\"%1\" is not a list").arg(m_key == Key::outbounds ? "outbounds" : "endpoints");
    }
    void fieldKind(Kind kind)
    {
        // Null and strings are accepted. A null tag leaves the text empty, so
        // {"tag":null,"type":"vless"} yields ("", "vless").
        if ((m_field == Field::tag || m_field == Field::type) && kind == Kind::other)
            wrongKind = QStringLiteral("an outbound's \"%1\" is not text").arg(m_field == Field::tag ? "tag" : "type");
        m_field = Field::none;
    }

    int m_depth = 0;
    Key m_key = Key::none;
    Field m_field = Field::none;
    std::vector<ProfileProxy> *m_list = nullptr;
    bool m_inElement = false;
    std::string m_tag, m_type;
    bool m_malformed = false;
};

ProfileProxiesResult readAndParse(const QString &path)
{
    QFile file(path);
    // A missing file is not an error: it simply has no proxies.
    if (!file.exists())
        return std::vector<ProfileProxy>();
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray text = file.readAll();
    // readAll has no error result of its own, so the device error is checked after it.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return profileProxies(std::string_view(text.constData(), size_t(text.size())));
}

} // namespace

ProfileProxiesResult profileProxies(std::string_view text)
{
    ProxyCollector collector;
    // Strict parsing makes any text after the top-level value a parse error, and the last argument
    // leaves comments unaccepted.
    json::sax_parse(text.begin(), text.end(), &collector, nlohmann::detail::input_format_t::json, true, false);
    // Malformed text wins over wrongKind: a wrong-kind list followed by a syntax error still gives
    // an empty list.
    if (collector.malformed() || !collector.topIsObject)
        return std::vector<ProfileProxy>();
    if (collector.wrongKind)
        return std::unexpected(*collector.wrongKind);
    // Outbounds come first, then endpoints, each in file order.
    std::vector<ProfileProxy> out = std::move(collector.outbounds);
    out.insert(out.end(), std::make_move_iterator(collector.endpoints.begin()),
               std::make_move_iterator(collector.endpoints.end()));
    return out;
}

QCoro::Task<ProfileProxiesResult> readProfileProxies(QString path)
{
    // The blocking read and parse run on a pool thread, and the coroutine resumes with their
    // result.
    co_return co_await QtConcurrent::run(readAndParse, path);
}

QCoro::Task<std::expected<int, QString>> readProxyCount(QString path)
{
    const ProfileProxiesResult proxies = co_await readProfileProxies(std::move(path));
    if (!proxies)
        co_return std::unexpected(proxies.error());
    co_return int(proxies->size());
}

int proxyCountOrZero(const AsyncValue<int> &count)
{
    // An error and an empty value both read as 0, so readers need no separate case for either.
    return count.hasError() || !count.value() ? 0 : *count.value();
}

const AsyncFamilyProvider<int, QString> profileProxyCountProvider(
    QStringLiteral("profileProxyCountProvider"), Lifetime::autoDispose,
    [](Ref ref, QString profileId) -> QCoro::Task<ProviderResult<int>> {
        // The profile's file comes from the watched path resolver; a resolver error becomes the
        // provider's error through its text.
        const auto paths = ref.watch(profilePathResolverProvider);
        const auto file = paths->file(profileId);
        if (!file)
            co_return std::unexpected(ProviderError{file.error().toString()});
        const auto count = co_await readProxyCount(*file);
        if (!count)
            co_return std::unexpected(ProviderError{count.error()});
        co_return *count;
    });

} // namespace wendrake
