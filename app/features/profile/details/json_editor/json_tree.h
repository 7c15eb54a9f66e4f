#pragma once

// The configuration editor's operations on the document itself, without a view: paths, the text
// view's writing, searching and the row count down to a match.

#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wendrake {

using JsonDocument = nlohmann::ordered_json;

// One step of a path: a member key or a list index. Every path starts with the key "config".
using JsonPathKey = std::variant<std::string, std::size_t>;
using JsonPath = std::vector<JsonPathKey>;

// "config", "outbounds", 0 → "[config, outbounds, 0]".
QString jsonPathText(const JsonPath &path);
// The text keys joined by dots, indexes left out: "config.outbounds.tls".
QString jsonKeyPath(const JsonPath &path);
JsonPath rootJsonPath();

// The text view's form: two blanks per level, objects and lists opened on the line of their key.
QString stringifyData(const JsonDocument &value, int depth = 0, bool isLast = true);
// A text in double quotes with JSON's escapes.
QString quotedJsonText(const std::string &utf8);

// A value's text in a row: texts unquoted, numbers in their shortest form, true, false, null.
QString jsonValueText(const JsonDocument &value);

// What a search found: every key text that matched and one path per match, in document order.
struct JsonSearch {
    QSet<QString> matchedKeys;
    std::vector<JsonPath> results;
};
// Members whose key, or whose text value, contains the query (compared in lower case).
JsonSearch findMatchingKeys(const JsonDocument &document, const QString &query);

// The rows from the top down to the member at `target` with the current expansion, the root row
// counting 1.
int getOffset(const JsonDocument &document, const QSet<QString> &expanded, const JsonPath &target);

// The path texts of the root and of every object and list in the document.
QSet<QString> allContainerPaths(const JsonDocument &document);

// A collapsed object "{vless [de-1]}" (the first 20 characters of its plain form without a tag),
// an expanded one nothing, a list "[<count>]".
QString childSummary(const JsonDocument &value, bool expanded);
// key: value pairs in braces, texts unquoted; at most `limit` characters are made.
QString plainText(const JsonDocument &value, qsizetype limit);

// An edited text read as a number: an integer (64 bits) or a decimal number, else none.
std::optional<JsonDocument> readJsonNumber(const QString &text);

} // namespace wendrake
