#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace wendrake::devcore {

// What an accepted options document holds, for the log line.
struct OptionsSummary {
    std::size_t keys = 0;
    std::size_t rules = 0;
};

// Why a document was refused: the dotted path of the key ("unblocker.warp.clean-port",
// "route-rule.rules[2].outbound") and what was wrong; never the value itself.
struct OptionsProblem {
    std::string key;
    std::string message;
};

// Checks an options document as the client's own reader does: every required key present and not
// null, every value of its JSON kind, enumerations by their known keys, the three nested objects
// and "route-rule" as the proto3 JSON of a `RouteRule`. Keys it does not know are passed over.
std::optional<OptionsProblem> checkOptions(const nlohmann::json &document);
OptionsSummary summarizeOptions(const nlohmann::json &document);

} // namespace wendrake::devcore
