#pragma once

#include "singbox/model/option_json.h"

#include <QString>
#include <QStringView>

#include <string_view>

namespace wendrake {

// The exported options document read back: a JSON object nested no deeper than `maxDepth`.
// Throws std::invalid_argument for anything else (no JSON, too deep, not an object).
OptionJson parseOptionsDocument(std::string_view utf8, int maxDepth = 64);

// The member a dotted key ("tls-tricks.enable-fragment") names, step by step through objects;
// null when a step is missing or not an object.
const OptionJson *findOptionsMember(const OptionJson &document, QStringView dottedKey);
// Removes that member when it is there.
void removeOptionsMember(OptionJson &document, QStringView dottedKey);

} // namespace wendrake
