#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>

namespace wendrake {

// What the details page offers for editing: the reduced JSON document of the profile's proxies
// (isJson) or the stored text unchanged.
struct EditableConfig {
    bool isJson = false;
    QString text;
    bool operator==(const EditableConfig &) const = default;
};

// Containers nested deeper than this are refused before any recursive step.
inline constexpr int kEditableJsonDepth = 128;
// Texts above this many UTF-16 units are not offered for editing: neither the tree nor a text
// field stays responsive with them.
inline constexpr qsizetype kEditableTextLimit = 16 * 1024 * 1024;

// Decodes a document that can be edited and written back without changing what the user did not
// touch: refused are nesting deeper than kEditableJsonDepth, a key twice in one object (the later
// one would silently replace the first), numbers a double can not hold (1e400) and integers beyond
// 64 bits (both would be written back as something else), and anything that is not JSON. The error
// is a short English reason.
std::expected<nlohmann::ordered_json, QString> decodeEditableJson(const std::string &utf8);

// The profile's proxies: outbounds other than groups, "dns", "block" and the direct tags, and the
// endpoints, as {"outbounds": [...],"endpoints":[...] }; any other text is offered unchanged.
EditableConfig editableConfig(const QString &text);

} // namespace wendrake
