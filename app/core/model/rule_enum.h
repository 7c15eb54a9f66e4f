#pragma once

#include "core/model/enum_traits.h"

namespace wendrake {

// The fields of a route rule in field-number order (a value's position + 1 is its field number).
// Kept here because the router reads them from a route's parameter.
enum class RuleEnum {
    listOrder,
    enabled,
    name,
    outbound,
    ruleSet,
    packageName,
    processName,
    processPath,
    network,
    portRange,
    sourcePortRange,
    protocol,
    ipCidr,
    sourceIpCidr,
    domain,
    domainSuffix,
    domainKeyword,
    domainRegex,
};

template <> struct EnumTraits<RuleEnum> {
    static constexpr std::string_view typeName = "RuleEnum";
    static constexpr std::array<std::string_view, 18> names{
        "listOrder",  "enabled",         "name",     "outbound", "ruleSet",      "packageName",
        "processName", "processPath",    "network",  "portRange", "sourcePortRange", "protocol",
        "ipCidr",     "sourceIpCidr",    "domain",   "domainSuffix", "domainKeyword", "domainRegex"};
};

} // namespace wendrake
