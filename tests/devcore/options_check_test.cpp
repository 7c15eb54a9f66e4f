// The stand-in core reads an options document by the client's own rules.
#include "server/options_check.h"

#include "quorvelcore/route_rule_json.h"
#include "singbox/model/singbox_config_option.h"

#include <gtest/gtest.h>

namespace wendrake::devcore {
namespace {

using Json = nlohmann::json;

// Builds the options document through the client's own model, so each test starts from exactly
// what the client serializes. The route rule gets two rules: the first sets name, outbound,
// network, protocol and domain, and the second only sets enabled, so the checker sees both a
// filled rule and a nearly bare one.
Json clientDocument()
{
    SingboxConfigOption options;
    options.lanSharingPassword = QStringLiteral("hunter2-lan");
    // An empty scanner option still makes unblocker.warp.scanner present, which gives the ports
    // case below an object to spoil and the lean variant a key to erase.
    options.unblocker.warp.scanner = SingboxWarpScannerOption{};
    config::RouteRule rules;
    config::Rule *rule = rules.add_rules();
    rule->set_name("mine");
    rule->set_outbound(config::direct_with_fragment);
    rule->set_network(config::udp);
    rule->add_protocol(config::quic);
    rule->add_domain("a.example");
    rules.add_rules()->set_enabled(true);
    options.routeRule = routeRuleToProto3Json(rules);
    // Dumping and parsing turns the model's output into a plain Json value that the tests can
    // edit.
    return Json::parse(options.toJson().dump());
}

TEST(OptionsCheck, WhatTheClientWritesIsAccepted)
{
    const Json document = clientDocument();
    const auto problem = checkOptions(document);
    // The streamed message is only evaluated when the expectation fails, which is when problem
    // holds a value, so the dereference is only reached then.
    EXPECT_FALSE(problem) << problem->key << ": " << problem->message;
    // A default-constructed option set must pass as well, not only a configured one.
    EXPECT_FALSE(checkOptions(Json::parse(SingboxConfigOption{}.toJson().dump())));
    const OptionsSummary summary = summarizeOptions(document);
    EXPECT_EQ(summary.keys, 50u);
    // Two rules, matching the two add_rules calls in clientDocument.
    EXPECT_EQ(summary.rules, 2u);

    // Optional keys may be absent or null; unknown keys pass.
    Json lean = document;
    lean.erase("default-proxy");
    lean["ipinfo-url"] = nullptr;
    lean["unblocker"]["warp"].erase("scanner");
    lean["something-new"] = 1;
    EXPECT_FALSE(checkOptions(lean));
}

TEST(OptionsCheck, AnythingElseIsRefusedByItsKey)
{
    // Each case pairs the dotted key path the checker must report with a change that breaks that
    // key alone. List positions appear in brackets.
    struct Case {
        const char *expectedKey;
        std::function<void(Json &)> spoil;
    };
    // The cases cover missing required keys, wrong types such as the port given as "2080", null
    // where a value is required, and values outside an allowed set. Inside a rule an unknown field
    // such as colour is refused, unlike the unknown top-level key that the first test lets pass.
    const std::vector<Case> cases{
        {"mixed-port", [](Json &d) { d.erase("mixed-port"); }},
        {"mixed-port", [](Json &d) { d["mixed-port"] = "2080"; }},
        {"enable-tun", [](Json &d) { d["enable-tun"] = nullptr; }},
        {"ipv6-mode", [](Json &d) { d["ipv6-mode"] = "ipv6_first"; }},
        {"log-level-after", [](Json &d) { d["log-level-after"] = "loud"; }},
        {"log-level-until", [](Json &d) { d["log-level-until"] = "tomorrow"; }},
        {"keep-tags", [](Json &d) { d["keep-tags"] = Json::array({1}); }},
        {"lan-sharing-password", [](Json &d) { d["lan-sharing-password"] = 4711; }},
        {"tls-tricks", [](Json &d) { d["tls-tricks"] = Json::array(); }},
        {"tls-tricks.fragment-size", [](Json &d) { d["tls-tricks"]["fragment-size"] = "wide"; }},
        {"extra-security", [](Json &d) { d.erase("extra-security"); }},
        {"unblocker.warp.clean-ip", [](Json &d) { d["unblocker"]["warp"].erase("clean-ip"); }},
        {"unblocker.warp.scanner.ports", [](Json &d) { d["unblocker"]["warp"]["scanner"]["ports"] = "443"; }},
        {"unblocker.psiphon.region", [](Json &d) { d["unblocker"]["psiphon"]["region"] = "austria"; }},
        {"route-rule", [](Json &d) { d["route-rule"] = Json::array(); }},
        {"route-rule.rules[0].outbound", [](Json &d) { d["route-rule"]["rules"][0]["outbound"] = "sideways"; }},
        {"route-rule.rules[0].outbound", [](Json &d) { d["route-rule"]["rules"][0]["outbound"] = 7; }},
        {"route-rule.rules[0].protocol", [](Json &d) { d["route-rule"]["rules"][0]["protocol"] = Json::array({9}); }},
        {"route-rule.rules[1].colour", [](Json &d) { d["route-rule"]["rules"][1]["colour"] = "red"; }},
        {"route-rule.rules[1].domain", [](Json &d) { d["route-rule"]["rules"][1]["domain"] = "a.example"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedKey);
        Json document = clientDocument();
        c.spoil(document);
        const auto problem = checkOptions(document);
        // ASSERT returns from the whole test, so one accepted case stops the remaining ones. The
        // lines below dereference problem and depend on this.
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->key, c.expectedKey) << problem->message;
        // 4711 is the value one case puts into lan-sharing-password. Every message is searched for
        // it, so a message must name the key without echoing the value.
        EXPECT_EQ(problem->message.find("4711"), std::string::npos) << "no value in the message";
    }
    EXPECT_TRUE(checkOptions(Json::array()));
}

TEST(OptionsCheck, Proto3NamesAndNumbersOfTheRuleFieldsAreRead)
{
    Json document = clientDocument();
    // Rule 0 is replaced by camelCase proto3 field names, enum fields given as a number or as a
    // mix of names and numbers in one list, and a null field. All of these must be read as valid.
    document["route-rule"]["rules"][0] = Json{{"listOrder", 3}, {"sourceIpCidr", {"10.0.0.0/8"}}, {"network", 2},
                                               {"protocol", {"quic", 5}}, {"processName", nullptr}};
    const auto problem = checkOptions(document);
    EXPECT_FALSE(problem) << problem->key << ": " << problem->message;
}

} // namespace
} // namespace wendrake::devcore
