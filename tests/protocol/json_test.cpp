/*
 * Tests two JSON forms of protocol messages. The numbered form, keyed by field number, is written
 * in field order without defaults, is read leniently, keeps unknown keys and refuses malformed
 * input with a message. The proto3 form uses field and enum names, writes unknown enum numbers as
 * value zero, and skips what it does not know when reading. Round trips go through the numbered
 * form, the stored wire form and the proto3 form.
 */
#include "proto_fill.h"

#include "quorvelcore/proto/qcore.pb.h"
#include "quorvelcore/route_rule_json.h"

#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace wendrake {
namespace {

using google::protobuf::util::MessageDifferencer;
using Json = nlohmann::ordered_json;

config::RouteRule oneRule(const config::Rule &rule)
{
    config::RouteRule r;
    *r.add_rules() = rule;
    return r;
}

TEST(NumberedJson, WritesFieldNumbersInOrderWithoutDefaults)
{
    config::Rule rule;
    rule.set_outbound(config::direct);
    rule.set_enabled(true);
    // Fields left at their defaults are left out, and the keys follow field number order.
    EXPECT_EQ(toNumberedJsonText(rule), R"({"2":true,"4":1})");
    EXPECT_EQ(routeRuleToNumberedJson(oneRule(rule)), R"({"1":[{"2":true,"4":1}]})");
    // An empty route rule is written as an empty object.
    EXPECT_EQ(routeRuleToNumberedJson(config::RouteRule()), "{}");
}

TEST(NumberedJson, WritesEveryValueKindAsTheFormSays)
{
    qcore::OutboundInfo info;
    info.set_upload(-5);                       // 64-bit as a string
    info.set_port(443);                        // 32-bit as a number
    info.mutable_ipinfo()->set_latitude(13.0); // whole double without fraction
    info.mutable_ipinfo()->set_longitude(std::nan(""));
    info.mutable_urltesttime(); // present, though empty
    const Json j = toNumberedJson(info);
    // Keys follow field number order: the empty but present submessage is written as {}, the whole
    // double 13.0 as 13, NaN as a string, the 32-bit port as a number and the 64-bit upload as the
    // string "-5".
    EXPECT_EQ(j.dump(), R"({"3":{},"5":{"7":13,"8":"NaN"},"10":443,"15":"-5"})");

    qcore::EnsureAdminBgServiceRequest request;
    (*request.mutable_resources())["b"] = std::string("\xff\x00", 2);
    (*request.mutable_resources())["a"] = "";
    request.set_ownerpid(9);
    // Map entries are written as an array of {"1": key, "2": value} objects sorted by key, so "a"
    // comes before "b" although "b" was set first; bytes values are base64.
    EXPECT_EQ(toNumberedJsonText(request), R"({"4":[{"1":"a","2":""},{"1":"b","2":"/wA="}],"6":9})");

    qcore::IpInfo inf;
    inf.set_latitude(-INFINITY);
    inf.set_longitude(0.5);
    EXPECT_EQ(toNumberedJsonText(inf), R"({"7":"-Infinity","8":0.5})");
}

TEST(NumberedJson, EveryMessageKindRoundTrips)
{
    // For every filled message kind, reading the text back must give an equal message, and writing
    // that message again must give the same text.
    for (const auto &filled : test::filledProtocolMessages()) {
        SCOPED_TRACE(filled->GetDescriptor()->full_name());
        const std::string text = toNumberedJsonText(*filled);
        std::unique_ptr<google::protobuf::Message> back(filled->New());
        ASSERT_TRUE(readNumberedJsonText(text, *back)) << text;
        EXPECT_TRUE(MessageDifferencer::Equals(*filled, *back)) << text;
        EXPECT_EQ(toNumberedJsonText(*back), text);
    }
}

TEST(NumberedJson, ReadsTheLenientForms)
{
    // A numeric string is accepted for an enum field.
    auto routes = routeRuleFromNumberedJson(R"({"1":[{"4":"3"}]})");
    ASSERT_TRUE(routes);
    ASSERT_EQ(routes->rules_size(), 1);
    EXPECT_EQ(routes->rules(0).outbound(), config::block);

    const std::vector<std::pair<const char *, std::function<void(const config::Rule &)>>> cases = {
        {R"({"2":"true"})", [](const config::Rule &r) { EXPECT_TRUE(r.enabled()); }},
        {R"({"2":1})", [](const config::Rule &r) { EXPECT_TRUE(r.enabled()); }},
        {R"({"2":0,"3":"n"})", [](const config::Rule &r) { EXPECT_FALSE(r.enabled()); }},
        {R"({"1":-1})", [](const config::Rule &r) { EXPECT_EQ(r.list_order(), 4294967295u); }},
        {R"({"1":"7"})", [](const config::Rule &r) { EXPECT_EQ(r.list_order(), 7u); }},
        {R"({"9":"2"})", [](const config::Rule &r) { EXPECT_EQ(r.network(), config::udp); }},
        // an unknown number leaves a single field unset, and is the first value inside a list
        {R"({"4":9})", [](const config::Rule &r) { EXPECT_EQ(r.outbound(), config::proxy); }},
        {R"({"12":[1,9]})",
         [](const config::Rule &r) {
             ASSERT_EQ(r.protocol_size(), 2);
             EXPECT_EQ(r.protocol(0), config::http);
             EXPECT_EQ(r.protocol(1), config::tls);
         }},
        {R"({"12":["2","4"]})", [](const config::Rule &r) { EXPECT_EQ(r.protocol(1), config::dns); }},
    };
    for (const auto &[text, check] : cases) {
        SCOPED_TRACE(text);
        auto rule = messageFromNumberedJson<config::Rule>(text);
        ASSERT_TRUE(rule) << rule.error().message.toStdString();
        check(*rule);
    }

    // A 64-bit value beyond 32 bits is accepted as a plain JSON number.
    auto ints = messageFromNumberedJson<qcore::SpeedTestRequest>(R"({"2":5000000000})");
    ASSERT_TRUE(ints);
    EXPECT_EQ(ints->size(), 5000000000);
    auto doubles = messageFromNumberedJson<qcore::IpInfo>(R"({"7":"1.5","8":"Infinity"})");
    ASSERT_TRUE(doubles);
    EXPECT_DOUBLE_EQ(doubles->latitude(), 1.5);
    EXPECT_TRUE(std::isinf(doubles->longitude()));
}

TEST(NumberedJson, KeepsUnknownKeysAndWritesThemAfterTheKnownFields)
{
    // Unknown keys 99 and 50 are kept. They are written after the known fields in numeric order,
    // so 50 comes before 99.
    auto routes = routeRuleFromNumberedJson(R"({"1":[{"99":{"x":[1,"y"]},"4":2,"50":"later"}]})");
    ASSERT_TRUE(routes);
    const std::string expected = R"({"1":[{"4":2,"50":"later","99":{"x":[1,"y"]}}]})";
    EXPECT_EQ(routeRuleToNumberedJson(*routes), expected);

    // the stored rule file keeps them too
    auto stored = routeRuleFromWire(routeRuleToWire(*routes));
    ASSERT_TRUE(stored);
    EXPECT_EQ(routeRuleToNumberedJson(*stored), expected);
    // but the core never sees them
    EXPECT_EQ(routeRuleToProto3Json(*stored).dump(), R"({"rules":[{"outbound":"direct_with_fragment"}]})");
}

TEST(NumberedJson, RefusesWhatTheFormDoesNotAllow)
{
    // Refusals include "yes" or 2 for a bool (though "true" and 0 or 1 pass), a number for a
    // string, a uint32 out of range or with a fraction, null, and a non-numeric string for an
    // enum.
    const char *bad[] = {
        "[]",               // top level must be an object
        "not json",         //
        R"({"one":1})",     // keys are field numbers
        R"({"-4":1})",      //
        R"({"0":1})",       // no field 0 on the wire
        R"({"1":{"4":1}})", // a list must be an array
        R"({"1":[3]})",     // a nested message must be an object
        R"({"1":[{"2":"yes"}]})",
        R"({"1":[{"2":2}]})",
        R"({"1":[{"3":5}]})", // a string must be a string
        R"({"1":[{"1":4294967296}]})",
        R"({"1":[{"1":1.5}]})",
        R"({"1":[{"4":null}]})",
        R"({"1":[{"4":"x"}]})",
    };
    for (const char *text : bad) {
        auto routes = routeRuleFromNumberedJson(text);
        EXPECT_FALSE(routes) << text;
        if (!routes) {
            // Each refusal must carry a message.
            EXPECT_FALSE(routes.error().message.isEmpty());
        }
    }
    // A bytes field must hold valid base64.
    EXPECT_FALSE(messageFromNumberedJson<qcore::ExportDiagnosticsResponse>(R"({"2":"%%%"})")) << "bytes: base64";
}

TEST(Proto3Json, WritesSnakeCaseKeysAndEnumNames)
{
    config::Rule rule;
    rule.set_list_order(2);
    rule.set_enabled(true);
    rule.set_outbound(config::block);
    rule.set_network(config::udp);
    rule.add_protocol(config::quic);
    rule.add_domain_suffix(".ads.example");
    rule.add_source_ip_cidr("10.0.0.0/8");
    config::Rule empty;
    config::RouteRule routes = oneRule(rule);
    *routes.add_rules() = empty;
    // Keys are field names and enums are written by name. Repeated fields become arrays, in the
    // order shown rather than the order they were set, and the empty rule becomes {}.
    EXPECT_EQ(routeRuleToProto3Json(routes).dump(),
              R"({"rules":[{"list_order":2,"enabled":true,"outbound":"block","network":"udp","protocol":["quic"],)"
              R"("source_ip_cidr":["10.0.0.0/8"],"domain_suffix":[".ads.example"]},{}]})");

    qcore::IpInfo ip;
    ip.set_country_code("DE");
    ip.set_from_cache(true);
    EXPECT_EQ(toProto3JsonText(ip), R"({"country_code":"DE","from_cache":true})");
    qcore::OutboundGroup group;
    group.set_is_expand(true);
    group.set_keeptoppicking(true);
    // The keys for these two fields are not the snake case of their accessor names.
    EXPECT_EQ(toProto3JsonText(group), R"({"IsExpand":true,"keepTopPicking":true})");
}

TEST(Proto3Json, UnknownEnumNumbersGoOutAsValueZero)
{
    config::Rule rule;
    rule.set_outbound(static_cast<config::Outbound>(9));
    rule.add_protocol(config::http);
    rule.add_protocol(static_cast<config::Protocol>(9));
    // Outbound 9 is written as value zero, which is the default and so left out; protocol 9 is
    // written as "tls".
    EXPECT_EQ(toProto3JsonText(rule), R"({"protocol":["http","tls"]})");
    EXPECT_EQ(rule.outbound(), 9) << "the message itself keeps the number";
}

TEST(Proto3Json, ReadsBackAndSkipsWhatItDoesNotKnow)
{
    config::RouteRule filled;
    test::fillAllFields(*filled.add_rules());
    test::fillAllFields(*filled.add_rules(), 3);
    auto back = routeRuleFromProto3Json(routeRuleToProto3Json(filled));
    ASSERT_TRUE(back);
    EXPECT_TRUE(MessageDifferencer::Equals(filled, *back));

    // Unknown keys are skipped, and the unknown name "teleport" and network 7 fall back to proxy
    // and all. In the protocol list, "zzz" is dropped while 3 is kept as stun.
    auto lenient = routeRuleFromProto3Json(Json::parse(
        R"({"rules":[{"name":"a","surprise":1,"outbound":"teleport","network":7,"protocol":["dns","zzz",3]}],"v":2})"));
    ASSERT_TRUE(lenient);
    const auto &r = lenient->rules(0);
    EXPECT_EQ(r.name(), "a");
    EXPECT_EQ(r.outbound(), config::proxy);
    EXPECT_EQ(r.network(), config::all);
    ASSERT_EQ(r.protocol_size(), 2);
    EXPECT_EQ(r.protocol(1), config::stun);

    // Rejected: a top level that is not an object, and a "rules" value that is not an array.
    EXPECT_FALSE(routeRuleFromProto3Json(Json::array()));
    EXPECT_FALSE(routeRuleFromProto3Json(Json::parse(R"({"rules":{"name":1}})")));
}

} // namespace
} // namespace wendrake
