/*
 * Helpers that read and render a JSON document for a tree view: path texts, dotted key paths,
 * search, row offsets, indented output, one-line summaries and number parsing. A path is rendered
 * as bracketed text such as "[config, outbounds, 0]", and the expanded set holds texts of this
 * form, so childPathText must build exactly what jsonPathText builds for the same path. Search
 * walks the tree with one shared path vector, pushing a key before each visit and popping it
 * after. getOffset counts the visible rows before a target, descending only into containers whose
 * path text is in the expanded set.
 */
#include "features/profile/details/json_editor/json_tree.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace wendrake {

namespace {

// String keys come out as written, and array indices as decimal numbers.
QString keyText(const JsonPathKey &key)
{
    if (const auto *text = std::get_if<std::string>(&key))
        return QString::fromStdString(*text);
    return QString::number(std::get<std::size_t>(key));
}

// Two spaces per level, so depth 3 gives 6 spaces.
QString indentOf(int depth) { return QString(depth * 2, u' '); }

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// A lower-cased query against a text, in lower case too.
class Matcher {
public:
    // The query must already be lower case; findMatchingKeys lowers it before building the
    // matcher.
    explicit Matcher(const QString &lowerQuery) : m_query(lowerQuery), m_ascii(isAscii(lowerQuery)), m_bytes(lowerQuery.toStdString()) {}

    // An ASCII query is compared byte by byte with only A to Z lowered in the text. A UTF-8 byte
    // of 0x80 or above can never equal a query byte, so a multi-byte character never matches. A
    // non-ASCII query instead lowers the whole text as a QString. An empty query matches every
    // text.
    bool contains(const std::string &text) const
    {
        if (!m_ascii)
            return QString::fromStdString(text).toLower().contains(m_query);
        if (m_bytes.size() > text.size())
            return false;
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
        for (std::size_t i = 0; i + m_bytes.size() <= text.size(); ++i) {
            std::size_t j = 0;
            while (j < m_bytes.size() && lower(static_cast<unsigned char>(text[i + j])) == m_bytes[j])
                ++j;
            if (j == m_bytes.size())
                return true;
        }
        return false;
    }

private:
    QString m_query;
    bool m_ascii;
    std::string m_bytes;
};

// In objects, a member matches on its key or on its string value, and its path is recorded once.
// Scalars inside arrays are skipped, so an array of strings is never matched; only containers
// inside arrays are searched.
void searchIn(const JsonDocument &value, const Matcher &matcher, JsonPath &path, JsonSearch &out)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const bool matched = matcher.contains(it.key()) ||
                                 (it->is_string() && matcher.contains(it->get_ref<const std::string &>()));
            path.emplace_back(it.key());
            if (matched) {
                out.matchedKeys.insert(QString::fromStdString(it.key()));
                out.results.push_back(path);
            }
            if (it->is_structured())
                searchIn(*it, matcher, path, out);
            path.pop_back();
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_structured())
                continue;
            path.emplace_back(i);
            searchIn(value[i], matcher, path, out);
            path.pop_back();
        }
    }
}

// Turns "[config]" and "outbounds" into "[config, outbounds]" by dropping the closing bracket and
// appending ", key]", the same separator jsonPathText uses.
QString childPathText(const QString &parent, const QString &key)
{
    QString out = parent;
    out.chop(1);
    out += QStringLiteral(", ") + key + u']';
    return out;
}

// The walk of getOffset: true once the target was reached.
bool countRows(const JsonDocument &value, const QString &pathText, const QSet<QString> &expanded,
               const QString &targetText, const QString &targetKey, int &count)
{
    // Every member counts as one row. Comparing the short key first skips building the full
    // comparison for most rows.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            ++count;
            const QString key = QString::fromStdString(it.key());
            const QString child = childPathText(pathText, key);
            if (key == targetKey && child == targetText)
                return true;
            if (it->is_structured() && expanded.contains(child) &&
                countRows(*it, child, expanded, targetText, targetKey, count))
                return true;
        }
    } else if (value.is_array()) {
        // Array elements are counted but never compared with the target, so a target whose last
        // key is an index walks every visible row.
        for (std::size_t i = 0; i < value.size(); ++i) {
            ++count;
            const QString child = childPathText(pathText, QString::number(i));
            if (value[i].is_structured() && expanded.contains(child) &&
                countRows(value[i], child, expanded, targetText, targetKey, count))
                return true;
        }
    }
    return false;
}

// Collects the path text of every object and array under the given container, at any depth;
// scalars add nothing.
void collectContainers(const JsonDocument &value, const QString &pathText, QSet<QString> &out)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it->is_structured()) {
                const QString child = childPathText(pathText, QString::fromStdString(it.key()));
                out.insert(child);
                collectContainers(*it, child, out);
            }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            if (value[i].is_structured()) {
                const QString child = childPathText(pathText, QString::number(i));
                out.insert(child);
                collectContainers(value[i], child, out);
            }
    }
}

// Output may run past the limit, because a value in progress finishes before the loops check the
// size again; plainText then cuts it back. Keys and strings appear without quotes, so {"a": "x"}
// becomes "{a: x}".
void writePlain(const JsonDocument &value, QString &out, qsizetype limit)
{
    if (out.size() >= limit)
        return;
    if (value.is_object()) {
        out += u'{';
        bool first = true;
        for (auto it = value.begin(); it != value.end() && out.size() < limit; ++it) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += QString::fromStdString(it.key()) + QStringLiteral(": ");
            writePlain(*it, out, limit);
        }
        out += u'}';
    } else if (value.is_array()) {
        out += u'[';
        for (std::size_t i = 0; i < value.size() && out.size() < limit; ++i) {
            if (i > 0)
                out += QStringLiteral(", ");
            writePlain(value[i], out, limit);
        }
        out += u']';
    } else {
        out += jsonValueText(value);
    }
}

} // namespace

// The root document is always addressed as the single key "config".
JsonPath rootJsonPath() { return JsonPath{std::string("config")}; }

QString jsonPathText(const JsonPath &path)
{
    QStringList parts;
    parts.reserve(qsizetype(path.size()));
    for (const JsonPathKey &key : path)
        parts << keyText(key);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// Keeps only the string keys, so ["config", "outbounds", 0, "type"] gives "config.outbounds.type".
QString jsonKeyPath(const JsonPath &path)
{
    QStringList parts;
    for (const JsonPathKey &key : path)
        if (const auto *text = std::get_if<std::string>(&key))
            parts << QString::fromStdString(*text);
    return parts.join(u'.');
}

QString quotedJsonText(const std::string &utf8)
{
    // nlohmann writes texts with exactly JSON's escapes; invalid bytes become U+FFFD.
    const JsonDocument text = utf8;
    return QString::fromStdString(text.dump(-1, ' ', false, JsonDocument::error_handler_t::replace));
}

// Strings are returned raw, without quotes or escapes; every other value is its compact JSON text,
// such as true or 1.5.
QString jsonValueText(const JsonDocument &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return QString::fromStdString(value.dump(-1, ' ', false, JsonDocument::error_handler_t::replace));
}

namespace {

// Scalars write no indentation of their own, while containers put their own indentation before
// their opening bracket. For that reason the array loop indents only its scalar elements. Each
// child is told whether it is last, so a comma follows every member except the final one.
void writeStringify(const JsonDocument &value, int depth, bool isLast, QString &out)
{
    const QString space = indentOf(depth);
    const QString inner = indentOf(depth + 1);
    if (value.is_object()) {
        out += space + QStringLiteral("{\n");
        std::size_t i = 0;
        for (auto it = value.begin(); it != value.end(); ++it, ++i) {
            out += inner;
            out += quotedJsonText(it.key());
            out += QStringLiteral(": ");
            writeStringify(*it, depth + 1, i + 1 == value.size(), out);
            out += u'\n';
        }
        out += space + u'}';
    } else if (value.is_array()) {
        out += space + QStringLiteral("[\n");
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_structured())
                out += inner;
            writeStringify(value[i], depth + 1, i + 1 == value.size(), out);
            out += u'\n';
        }
        out += space + u']';
    } else if (value.is_string()) {
        out += quotedJsonText(value.get_ref<const std::string &>());
    } else {
        out += jsonValueText(value);
    }
    if (!isLast)
        out += u',';
}

} // namespace

QString stringifyData(const JsonDocument &value, int depth, bool isLast)
{
    QString out;
    writeStringify(value, depth, isLast, out);
    return out;
}

// Lowering the query here meets Matcher's requirement of a lower-case query.
JsonSearch findMatchingKeys(const JsonDocument &document, const QString &query)
{
    JsonSearch out;
    JsonPath path = rootJsonPath();
    searchIn(document, Matcher(query.toLower()), path, out);
    return out;
}

// Starts at 1 for the root row. For {"a": {"b": 1}, "c": 2} with "[config, a]" expanded and the
// target [config, c], the rows count up as a 2, b 3, c 4, and 4 is returned. If the target is
// never found, the result is the total number of visible rows.
int getOffset(const JsonDocument &document, const QSet<QString> &expanded, const JsonPath &target)
{
    int count = 1;
    const QString targetText = jsonPathText(target);
    const QString targetKey = target.empty() ? QString() : keyText(target.back());
    countRows(document, QStringLiteral("[config]"), expanded, targetText, targetKey, count);
    return count;
}

// The root text is added here because collectContainers only records containers below the node it
// is given.
QSet<QString> allContainerPaths(const JsonDocument &document)
{
    QSet<QString> out{QStringLiteral("[config]")};
    collectContainers(document, QStringLiteral("[config]"), out);
    return out;
}

// Arrays always show their size, so 3 elements give "[3]". Expanded objects and scalars show
// nothing. A collapsed object shows its type and its tag, so {"type": "vless", "tag": "a"} gives
// "{vless [a]}"; without a tag, the first 20 characters of its plain text appear instead, followed
// by "...".
QString childSummary(const JsonDocument &value, bool expanded)
{
    if (value.is_array())
        return u'[' + QString::number(value.size()) + u']';
    if (!value.is_object() || expanded)
        return QString();
    QString out = QStringLiteral("{");
    if (const auto type = value.find("type"); type != value.end())
        out += jsonValueText(*type);
    out += QStringLiteral(" [");
    if (const auto tag = value.find("tag"); tag != value.end())
        out += jsonValueText(*tag);
    else
        out += plainText(value, 20) + QStringLiteral("...");
    out += QStringLiteral("]}");
    return out;
}

QString plainText(const JsonDocument &value, qsizetype limit)
{
    QString out;
    writePlain(value, out, limit);
    return out.left(limit);
}

// Integers try int64 first, then uint64, so 18446744073709551615 is kept as unsigned, while
// -9223372036854775809 fits neither and gives nullopt. The decimal pattern rejects a leading "+",
// ".5" and "1.", and an overflowing value such as 1e400 is rejected as well.
std::optional<JsonDocument> readJsonNumber(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    const std::string bytes = text.toStdString();
    const char *first = bytes.data();
    const char *last = bytes.data() + bytes.size();
    if (integer.match(text).hasMatch()) {
        std::int64_t signedValue = 0;
        if (std::from_chars(first, last, signedValue).ec == std::errc())
            return JsonDocument(signedValue);
        std::uint64_t unsignedValue = 0;
        if (std::from_chars(first, last, unsignedValue).ec == std::errc())
            return JsonDocument(unsignedValue);
        return std::nullopt;
    }
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    double value = 0;
    const auto read = std::from_chars(first, last, value);
    if (read.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return JsonDocument(value);
}

} // namespace wendrake
