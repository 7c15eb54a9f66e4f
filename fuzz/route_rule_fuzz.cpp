// libFuzzer target for the three decoders of the rule list: the stored wire form, the
// numbered-key JSON of exports and links, and the proto3 JSON of options documents.
#include "quorvelcore/route_rule_json.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// What a decoded list must survive: written in every form and, where the form is ours, read back.
void roundTrip(const config::RouteRule &rule)
{
    const std::string wire = wendrake::routeRuleToWire(rule);
    if (!wendrake::routeRuleFromWire(wire))
        __builtin_trap();
    // An enumeration number the enumeration lacks is written as it came and read as unset, so the
    // text settles after one pass.
    const auto once = wendrake::routeRuleFromNumberedJson(wendrake::routeRuleToNumberedJson(rule));
    if (!once)
        __builtin_trap();
    const std::string numbered = wendrake::routeRuleToNumberedJson(*once);
    const auto twice = wendrake::routeRuleFromNumberedJson(numbered);
    if (!twice || wendrake::routeRuleToNumberedJson(*twice) != numbered)
        __builtin_trap();
    if (!wendrake::routeRuleFromProto3Json(wendrake::routeRuleToProto3Json(rule)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Protobuf reports every string that is no UTF-8 on stderr; the decoder's answer is enough.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the decoder.
    const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        if (const auto rule = wendrake::routeRuleFromWire(rest))
            roundTrip(*rule);
        break;
    case 1:
        if (const auto rule = wendrake::routeRuleFromNumberedJson(rest))
            roundTrip(*rule);
        break;
    default: {
        const auto json = nlohmann::ordered_json::parse(rest.begin(), rest.end(), nullptr, false);
        if (json.is_discarded())
            break;
        if (const auto rule = wendrake::routeRuleFromProto3Json(json))
            roundTrip(*rule);
        break;
    }
    }
    return 0;
}
