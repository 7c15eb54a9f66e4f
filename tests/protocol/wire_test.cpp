/*
 * Checks the generated protocol code against the wire format without using it to produce the
 * expected bytes. Small helpers write tags, varints, fixed 64-bit values and length-delimited
 * payloads straight from field numbers; decode parses such bytes into a generated type and
 * deterministic re-encodes with sorted map entries. The tests confirm the message and enum tables,
 * round-trip every filled message kind, read hand-made bytes field by field, compare generated
 * encodings with hand-made ones, and cover absent, unknown and malformed input, the last through
 * detail::decodeMessage and its malformed, rejected and ok results.
 */
#include "proto_fill.h"

#include "quorvelcore/grpc_call.h"
#include "quorvelcore/proto/adminbgservice.pb.h"
#include "quorvelcore/proto/config.pb.h"
#include "quorvelcore/proto/hello.pb.h"
#include "quorvelcore/proto/qcommon.pb.h"
#include "quorvelcore/proto/qcore.pb.h"
#include "quorvelcore/proto_enums.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <cstring>

namespace wendrake {
namespace {

using google::protobuf::util::MessageDifferencer;

// ---- hand-made wire bytes, from field numbers only ----

std::string varint(std::uint64_t v)
{
    // Base 128 with the low 7 bits first and the high bit marking that more bytes follow; e.g. 300
    // gives 0xAC (44 | 0x80) then 0x02. A value cast from a negative number has its top bit set
    // and takes ten bytes.
    std::string out;
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
    return out;
}
std::string key(int field, int wireType)
{
    // The tag puts the field number above a 3-bit wire type: field 3 with type 2 gives 26, a
    // single byte.
    return varint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(wireType));
}
std::string vint(int field, std::int64_t v)
{
    // Wire type 0; negative values go in as 64-bit two's complement, the plain int32/int64
    // encoding rather than zigzag, so vint(4, -1) writes ten bytes of value.
    return key(field, 0) + varint(static_cast<std::uint64_t>(v));
}
std::string f64(int field, double d)
{
    char raw[8];
    std::memcpy(raw, &d, 8); // little-endian machine
    // Wire type 1: eight raw bytes.
    return key(field, 1) + std::string(raw, 8);
}
std::string len(int field, const std::string &payload)
{
    // Wire type 2 with a varint length; nesting len calls builds submessages, map entries (key as
    // field 1, value as field 2) and packed lists.
    return key(field, 2) + varint(payload.size()) + payload;
}

// Map entries in key order, so two encodings of equal messages compare.
std::string deterministic(const google::protobuf::Message &m)
{
    std::string out;
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    // Deterministic mode sorts map entries; without it two equal messages with maps may encode
    // differently.
    coded.SetSerializationDeterministic(true);
    m.SerializeToCodedStream(&coded);
    // StringOutputStream grows out in chunks; Trim cuts the unused tail, and must run before out
    // is returned since coded is destroyed only after.
    coded.Trim();
    return out;
}

template <typename M> M decode(const std::string &bytes)
{
    M m;
    // EXPECT rather than ASSERT: a failed parse is reported with the type name and the test goes
    // on with whatever was parsed.
    EXPECT_TRUE(m.ParseFromString(bytes)) << M::descriptor()->full_name();
    return m;
}

TEST(ProtocolShape, EveryMessageOfTheProtocolExists)
{
    // Each full name must resolve in the generated pool, which holds only types compiled into the
    // binary.
    const char *names[] = {"qcommon.Empty",
                           "qcommon.Response",
                           "hello.HelloRequest",
                           "hello.HelloResponse",
                           "adminbgservice.AdminBgStartRequest",
                           "adminbgservice.AdminBgResponse",
                           "config.RouteRule",
                           "config.Rule",
                           "qcore.StartRequest",
                           "qcore.CoreInfoResponse",
                           "qcore.ChangeQuorvelSettingsRequest",
                           "qcore.ParseRequest",
                           "qcore.ParseResponse",
                           "qcore.SetSystemProxyEnabledRequest",
                           "qcore.SelectOutboundRequest",
                           "qcore.UrlTestRequest",
                           "qcore.SpeedTestRequest",
                           "qcore.DeepSearchRequest",
                           "qcore.LogRequest",
                           "qcore.LANIPResponse",
                           "qcore.IsAdminResponse",
                           "qcore.NeedAdminBgServiceRequest",
                           "qcore.NeedAdminBgServiceResponse",
                           "qcore.AdminNeededProxy",
                           "qcore.EnsureAdminBgServiceRequest",
                           "qcore.EnsureAdminBgServiceEvent",
                           "qcore.OutboundGroupList",
                           "qcore.OutboundGroup",
                           "qcore.OutboundInfo",
                           "qcore.IpInfo",
                           "qcore.SystemInfo",
                           "qcore.LogMessage",
                           "qcore.CrashReportList",
                           "qcore.CrashReport",
                           "qcore.ExportDiagnosticsRequest",
                           "qcore.ExportDiagnosticsResponse",
                           "qcore.FetchUrlRequest",
                           "qcore.HttpHeader",
                           "qcore.FetchUrlResponse",
                           "google.protobuf.Timestamp"};
    for (const char *name : names)
        EXPECT_NE(google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name), nullptr) << name;
}

TEST(ProtocolShape, EnumerationNumbersMatchTheTables)
{
    // Names listed by number 0, 1, 2, ...
    const std::vector<std::pair<const char *, std::vector<const char *>>> tables = {
        {"qcommon.ResponseCode", {"OK", "FAILED", "AUTH_NEED"}},
        {"config.Outbound", {"proxy", "direct", "direct_with_fragment", "block"}},
        {"config.Network", {"all", "tcp", "udp"}},
        {"config.Protocol", {"tls", "http", "quic", "stun", "dns", "bittorrent"}},
        {"qcore.SetupMode",
         {"OLD", "GRPC_NORMAL", "GRPC_BACKGROUND", "GRPC_NORMAL_INSECURE", "GRPC_BACKGROUND_INSECURE"}},
        {"qcore.CoreStates",
         {"STOPPED", "STARTING", "STARTED", "STOPPING", "HOT_RELOADING", "WAITING", "NO_AVAILABLE_PROXIES"}},
        {"qcore.MessageType",
         {"EMPTY", "EMPTY_CONFIGURATION", "START_COMMAND_SERVER", "CREATE_SERVICE", "START_SERVICE", "UNEXPECTED_ERROR",
          "ALREADY_STARTED", "ALREADY_STOPPED", "INSTANCE_NOT_FOUND", "INSTANCE_NOT_STOPPED", "INSTANCE_NOT_STARTED",
          "ERROR_BUILDING_CONFIG", "ERROR_PARSING_CONFIG", "ERROR_READING_CONFIG", "ERROR_EXTENSION",
          "HOT_RELOAD_FAILED"}},
        {"qcore.Status", {"READY", "CONNECTING", "RECONNECTING", "SEARCHING", "FAILED", "REGISTERING"}},
        {"qcore.LogLevel", {"TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"}},
        {"qcore.LogType", {"CORE", "SERVICE", "CONFIG"}},
        {"qcore.AdminPreference",
         {"ADMIN_PREFERENCE_UNSET", "ADMIN_PREFERENCE_PREFER_ADMIN", "ADMIN_PREFERENCE_PREFER_NO_ADMIN"}},
        {"qcore.AdminBgServiceDecision",
         {"ADMIN_BG_SERVICE_NO", "ADMIN_BG_SERVICE_ALREADY_CONNECTED", "ADMIN_BG_SERVICE_NEEDS_ADMIN",
          "ADMIN_BG_SERVICE_OPTIONAL_PROXY_NEED_ADMIN"}},
        {"qcore.EnsureAdminBgServiceProgress",
         {"ENSURE_ADMIN_BG_WAITING_FOR_ELEVATION", "ENSURE_ADMIN_BG_SERVICE_STARTING",
          "ENSURE_ADMIN_BG_SERVICE_CONNECTED", "ENSURE_ADMIN_BG_FAILED_PERMISSION_DENIED",
          "ENSURE_ADMIN_BG_FAILED_OTHER"}},
        {"qcore.FetchUrlError",
         {"FETCH_URL_ERROR_NONE", "FETCH_URL_ERROR_TIMEOUT", "FETCH_URL_ERROR_DNS", "FETCH_URL_ERROR_REFUSED",
          "FETCH_URL_ERROR_RESET", "FETCH_URL_ERROR_UNREACHABLE", "FETCH_URL_ERROR_TLS", "FETCH_URL_ERROR_CERTIFICATE",
          "FETCH_URL_ERROR_OTHER", "FETCH_URL_ERROR_TOO_LARGE"}},
    };
    // With the count equal and every number from 0 to size - 1 present under its expected name,
    // the enum has no gaps and no extra values.
    for (const auto &[enumName, names] : tables) {
        const auto *type = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(enumName);
        ASSERT_NE(type, nullptr) << enumName;
        EXPECT_EQ(type->value_count(), static_cast<int>(names.size())) << enumName;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto *value = type->FindValueByNumber(static_cast<int>(i));
            ASSERT_NE(value, nullptr) << enumName << " " << i;
            EXPECT_EQ(value->name(), names[i]) << enumName;
        }
    }
}

TEST(WireRoundTrip, EveryMessageKindKeepsEveryFieldThroughTheWire)
{
    for (const auto &filled : test::filledProtocolMessages()) {
        SCOPED_TRACE(filled->GetDescriptor()->full_name());
        // Three checks per kind: the parsed copy equals the original, re-encoding gives the same
        // bytes, and ListFields, which lists only present fields, covers every field, so
        // fillAllFields left none at its default.
        const std::string bytes = deterministic(*filled);
        std::unique_ptr<google::protobuf::Message> back(filled->New());
        ASSERT_TRUE(back->ParseFromString(bytes));
        EXPECT_TRUE(MessageDifferencer::Equals(*filled, *back));
        EXPECT_EQ(deterministic(*back), bytes);
        // filled means: no field left at its default
        std::vector<const google::protobuf::FieldDescriptor *> set;
        back->GetReflection()->ListFields(*back, &set);
        EXPECT_EQ(static_cast<int>(set.size()), back->GetDescriptor()->field_count());
    }
}

TEST(WireDecode, ControlMessagesFromFieldNumbers)
{
    // CoreState 5 is WAITING and MessageType 9 is INSTANCE_NOT_STOPPED, by the number tables
    // above.
    const auto info = decode<qcore::CoreInfoResponse>(vint(1, 5) + vint(2, 9) + len(3, "old one runs"));
    EXPECT_EQ(info.corestate(), qcore::WAITING);
    EXPECT_EQ(info.messagetype(), qcore::INSTANCE_NOT_STOPPED);
    EXPECT_EQ(info.message(), "old one runs");

    // Fields 3 to 6 are booleans sent as varint 1.
    const auto start = decode<qcore::StartRequest>(len(1, "/p/c.json") + len(2, "{}") + vint(3, 1) + vint(4, 1) +
                                                   vint(5, 1) + vint(6, 1) + len(7, "Home"));
    EXPECT_EQ(start.configpath(), "/p/c.json");
    EXPECT_EQ(start.configcontent(), "{}");
    EXPECT_TRUE(start.disablememorylimit() && start.delaystart() && start.enableoldcommandserver() &&
                start.enablerawconfig());
    EXPECT_EQ(start.configname(), "Home");

    // 5,000,000,000 exceeds 32 bits, so size must read back as a 64-bit value; the tag carries a
    // non-ASCII character.
    const auto speed = decode<qcore::SpeedTestRequest>(len(1, "out§1") + vint(2, 5'000'000'000));
    EXPECT_EQ(speed.tag(), "out§1");
    EXPECT_EQ(speed.size(), 5'000'000'000);

    // A repeated string field sent twice yields two elements in wire order.
    const auto urlTest = decode<qcore::UrlTestRequest>(len(1, "g") + len(2, "a") + len(2, "b"));
    EXPECT_EQ(urlTest.tags_size(), 2);
    EXPECT_EQ(urlTest.tags(1), "b");

    const auto need = decode<qcore::NeedAdminBgServiceResponse>(
        vint(1, 3) + len(2, len(1, "t1") + len(2, "summary") + len(3, "detail")) + len(2, len(1, "t2")));
    EXPECT_EQ(need.decision(), qcore::ADMIN_BG_SERVICE_OPTIONAL_PROXY_NEED_ADMIN);
    ASSERT_EQ(need.adminneededproxies_size(), 2);
    EXPECT_EQ(need.adminneededproxies(0).detail(), "detail");
    EXPECT_EQ(need.adminneededproxies(1).tag(), "t2");

    const auto needRequest =
        decode<qcore::NeedAdminBgServiceRequest>(len(1, "vpn") + len(2, "{}") + vint(3, 2) + vint(4, 1));
    EXPECT_EQ(needRequest.adminpreference(), qcore::ADMIN_PREFERENCE_PREFER_NO_ADMIN);
    EXPECT_TRUE(needRequest.privilegeerrorremembered());

    const auto ensure = decode<qcore::EnsureAdminBgServiceRequest>(
        len(1, "cfg") + len(2, "name") + len(3, "{}") + len(4, len(1, "geo.db") + len(2, std::string("\0\1\2", 3))) +
        len(4, len(1, "rules.srs") + len(2, "x")) + vint(5, 1) + vint(6, 4242) + len(7, "cli") + len(8, "me") +
        vint(9, 1));
    EXPECT_EQ(ensure.resources().size(), 2u);
    EXPECT_EQ(ensure.resources().at("geo.db"), std::string("\0\1\2", 3));
    EXPECT_EQ(ensure.ownerpid(), 4242);
    EXPECT_EQ(ensure.clipath(), "cli");
    EXPECT_EQ(ensure.owneruser(), "me");
    EXPECT_TRUE(ensure.proxyonly() && ensure.disablememorylimit());

    // Progress 3 is ENSURE_ADMIN_BG_FAILED_PERMISSION_DENIED; the port reads back as an unsigned
    // value.
    const auto event = decode<qcore::EnsureAdminBgServiceEvent>(vint(1, 3) + len(2, "denied") + vint(3, 18020));
    EXPECT_EQ(event.progress(), qcore::ENSURE_ADMIN_BG_FAILED_PERMISSION_DENIED);
    EXPECT_EQ(event.serviceport(), 18020u);

    const auto proxy = decode<qcore::SetSystemProxyEnabledRequest>(vint(1, 1) + len(2, "127.0.0.1:2334") + vint(3, 1));
    EXPECT_TRUE(proxy.isenabled() && proxy.supportsocks());
    EXPECT_EQ(proxy.address(), "127.0.0.1:2334");

    // Response code 1 is qcommon::FAILED.
    const auto parse = decode<qcore::ParseResponse>(vint(1, 1) + len(2, "full") + len(3, "bad"));
    EXPECT_EQ(parse.responsecode(), qcommon::FAILED);
    const auto parseRequest = decode<qcore::ParseRequest>(len(1, "c") + len(2, "/in") + len(3, "/tmp") + vint(4, 1));
    EXPECT_EQ(parseRequest.temppath(), "/tmp");
    EXPECT_TRUE(parseRequest.debug());

    EXPECT_EQ(decode<qcore::SelectOutboundRequest>(len(1, "sel") + len(2, "o")).outboundtag(), "o");
    EXPECT_EQ(decode<qcore::DeepSearchRequest>(len(1, "deep")).tag(), "deep");
    // Level 5 is FATAL.
    EXPECT_EQ(decode<qcore::LogRequest>(vint(1, 5)).level(), qcore::FATAL);
    EXPECT_EQ(decode<qcore::LANIPResponse>(len(1, "192.0.2.7")).ip(), "192.0.2.7");
    EXPECT_TRUE(decode<qcore::IsAdminResponse>(vint(1, 1)).isadmin());
    EXPECT_EQ(decode<qcore::ChangeQuorvelSettingsRequest>(len(1, "{\"a\":1}")).quorvelsettingsjson(), "{\"a\":1}");
}

TEST(WireDecode, OutboundsAndStatisticsFromFieldNumbers)
{
    // Latitude and longitude go in through f64 as wire type 1.
    const std::string ipinfo = len(1, "198.51.100.1") + len(2, "de") + len(3, "BE") + len(4, "Berlin") + vint(5, 3320) +
                               len(6, "DTAG") + f64(7, 52.52) + f64(8, -13.4) + len(9, "10115") + vint(10, 1);
    // Seconds in field 1 and nanos in field 2, reused for the outbound and the log line.
    const std::string timestamp = vint(1, 1'700'000'000) + vint(2, 500);
    // All 29 fields of one outbound: -1 becomes a ten-byte varint for the delay, 1 << 40 needs a
    // 64-bit upload counter, and status 4 is qcore::FAILED.
    const std::string outbound = len(1, "de-1 § x") + len(2, "vless") + len(3, timestamp) + vint(4, -1) +
                                 len(5, ipinfo) + vint(6, 1) + vint(7, 1) + vint(8, 1) + vint(9, 1) + vint(10, 443) +
                                 len(11, "h.example") + len(12, "DE 1") + len(13, "inner") + len(14, "Inner") +
                                 vint(15, 1LL << 40) + vint(16, 7) + len(17, "hop") + vint(18, 4) + vint(19, 1000) +
                                 vint(20, 1) + vint(21, 2000) + vint(22, 1) + vint(23, 1) + vint(24, 1) +
                                 len(25, "eof") + vint(26, 120) + vint(27, 1) + len(28, "no tls") + vint(29, 1);
    // Field 6 carries two outbounds, the second holding only a tag, so its submessages stay
    // absent.
    const std::string group = len(1, "select") + len(2, "selector") + len(3, "de-1 § x") + vint(4, 1) + vint(5, 1) +
                              len(6, outbound) + len(6, len(1, "second")) + vint(7, 1);

    // Field 2 of the list is the chain hop, a message holding only a tag.
    const auto list = decode<qcore::OutboundGroupList>(len(1, group) + len(2, len(1, "hop")));
    ASSERT_EQ(list.items_size(), 1);
    const auto &g = list.items(0);
    EXPECT_EQ(g.type(), "selector");
    EXPECT_TRUE(g.selectable() && g.is_expand() && g.keeptoppicking());
    ASSERT_EQ(g.items_size(), 2);
    const auto &o = g.items(0);
    EXPECT_EQ(o.tag(), "de-1 § x");
    EXPECT_EQ(o.urltesttime().seconds(), 1'700'000'000);
    EXPECT_EQ(o.urltesttime().nanos(), 500);
    EXPECT_EQ(o.urltestdelay(), -1);
    EXPECT_EQ(o.ipinfo().country_code(), "de");
    EXPECT_EQ(o.ipinfo().asn(), 3320);
    EXPECT_DOUBLE_EQ(o.ipinfo().latitude(), 52.52);
    EXPECT_DOUBLE_EQ(o.ipinfo().longitude(), -13.4);
    EXPECT_EQ(o.ipinfo().postal_code(), "10115");
    EXPECT_TRUE(o.ipinfo().from_cache());
    EXPECT_TRUE(o.isselected() && o.isgroup() && o.issecure() && o.isvisible());
    EXPECT_EQ(o.port(), 443u);
    EXPECT_EQ(o.host(), "h.example");
    EXPECT_EQ(o.tagdisplay(), "DE 1");
    EXPECT_EQ(o.groupselectedtag(), "inner");
    EXPECT_EQ(o.groupselectedtagdisplay(), "Inner");
    EXPECT_EQ(o.upload(), 1LL << 40);
    EXPECT_EQ(o.download(), 7);
    EXPECT_EQ(o.detour(), "hop");
    EXPECT_EQ(o.status(), qcore::FAILED);
    EXPECT_EQ(o.uploadspeed(), 1000);
    EXPECT_EQ(o.downloadspeed(), 2000);
    EXPECT_TRUE(o.uploadtesting() && o.downloadtesting() && o.uploadspeedcached() && o.downloadspeedcached());
    EXPECT_EQ(o.error(), "eof");
    EXPECT_EQ(o.sortdelay(), 120);
    EXPECT_TRUE(o.resting() && o.deepsearchavailable());
    EXPECT_EQ(o.insecurereason(), "no tls");
    EXPECT_FALSE(g.items(1).has_ipinfo());
    EXPECT_FALSE(g.items(1).has_urltesttime());
    EXPECT_TRUE(list.has_chainhop());
    EXPECT_EQ(list.chainhop().tag(), "hop");
    // absent chain hop: no presence, though reading gives an empty value
    EXPECT_FALSE(decode<qcore::OutboundGroupList>(len(1, group)).has_chainhop());

    // Memory and both totals lie above 32 bits; field 10 is sent but not checked, and field 11 is
    // the current profile.
    const auto stats = decode<qcore::SystemInfo>(vint(1, 3LL << 33) + vint(2, 40) + vint(3, 5) + vint(4, 6) +
                                                 vint(5, 1) + vint(6, 100) + vint(7, 200) + vint(8, 1LL << 35) +
                                                 vint(9, 1LL << 36) + len(10, "cur") + len(11, "prof"));
    EXPECT_EQ(stats.memory(), 3LL << 33);
    EXPECT_EQ(stats.goroutines(), 40);
    EXPECT_EQ(stats.connectionsin(), 5);
    EXPECT_EQ(stats.connectionsout(), 6);
    EXPECT_TRUE(stats.trafficavailable());
    EXPECT_EQ(stats.uplink(), 100);
    EXPECT_EQ(stats.downlink(), 200);
    EXPECT_EQ(stats.uplinktotal(), 1LL << 35);
    EXPECT_EQ(stats.downlinktotal(), 1LL << 36);
    EXPECT_EQ(stats.currentprofile(), "prof");

    // Level 4 is ERROR and type 2 is CONFIG.
    const auto line = decode<qcore::LogMessage>(vint(1, 4) + vint(2, 2) + len(3, "dial failed") + len(4, timestamp));
    EXPECT_EQ(line.level(), qcore::ERROR);
    EXPECT_EQ(line.type(), qcore::CONFIG);
    EXPECT_EQ(line.message(), "dial failed");
    EXPECT_TRUE(line.has_time());
}

TEST(WireDecode, CrashDiagnosticsAndDownloadFromFieldNumbers)
{
    // One report nested in field 1; its field 4 is the crash flag sent as 1.
    const auto reports = decode<qcore::CrashReportList>(
        len(1, len(1, "2024-01") + len(2, "2024-01-02T03:04:05Z") + len(3, "oom_reports") + vint(4, 1)));
    ASSERT_EQ(reports.reports_size(), 1);
    EXPECT_EQ(reports.reports(0).crashedat(), "2024-01-02T03:04:05Z");
    EXPECT_EQ(reports.reports(0).source(), "oom_reports");
    EXPECT_TRUE(reports.reports(0).iscrash());

    const auto diag =
        decode<qcore::ExportDiagnosticsRequest>(len(1, "/out") + len(2, len(1, "a.txt") + len(2, "A")) + vint(3, 1) +
                                                vint(4, 1) + len(5, len(1, "c.txt") + len(2, "C")));
    EXPECT_EQ(diag.destinationpath(), "/out");
    EXPECT_EQ(diag.extrafiles().at("a.txt"), "A");
    EXPECT_EQ(diag.genericfiles().at("c.txt"), "C");
    EXPECT_TRUE(diag.inline_() && diag.unencrypted());
    const auto diagReply = decode<qcore::ExportDiagnosticsResponse>(len(1, "/b.zip") + len(2, "PK") + vint(3, 1));
    EXPECT_EQ(diagReply.content(), "PK");
    EXPECT_TRUE(diagReply.encrypted());

    const auto fetch = decode<qcore::FetchUrlRequest>(len(1, "https://x.example/") + len(2, "ua") + vint(3, 30000));
    EXPECT_EQ(fetch.timeoutms(), 30000);
    const auto fetched =
        decode<qcore::FetchUrlResponse>(vint(1, 404) + len(2, len(1, "Content-Disposition") + len(2, "a")) +
                                        len(2, len(1, "content-disposition") + len(2, "b")) +
                                        len(3, std::string("\xff\0", 2)) + vint(4, 9) + len(5, "too big"));
    EXPECT_EQ(fetched.statuscode(), 404);
    ASSERT_EQ(fetched.headers_size(), 2);
    EXPECT_EQ(fetched.headers(1).name(), "content-disposition");
    EXPECT_EQ(fetched.body(), std::string("\xff\0", 2));
    EXPECT_EQ(fetched.error(), qcore::FETCH_URL_ERROR_TOO_LARGE);
    EXPECT_EQ(fetched.errordetail(), "too big");
}

TEST(WireDecode, CommonGreetingAdminAndRuleMessagesFromFieldNumbers)
{
    // Code 2 is AUTH_NEED.
    const auto response = decode<qcommon::Response>(vint(1, 2) + len(2, "login"));
    EXPECT_EQ(response.code(), qcommon::AUTH_NEED);
    EXPECT_EQ(response.message(), "login");
    EXPECT_EQ(decode<hello::HelloRequest>(len(1, "test")).name(), "test");
    EXPECT_EQ(decode<hello::HelloResponse>(len(1, "hi")).message(), "hi");

    const auto admin = decode<adminbgservice::AdminBgStartRequest>(
        vint(1, 1) + vint(2, 1080) + len(3, "u") + len(4, "p") + vint(5, 1) + vint(6, 1) + len(7, "gvisor") +
        len(8, "cfg") + len(9, "n") + len(10, "{}") + len(11, len(1, "r") + len(2, "R")) + vint(12, 1) + vint(13, 77) +
        vint(14, 1));
    EXPECT_TRUE(admin.ipv6() && admin.strictroute() && admin.endpointindependentnat() && admin.disablememorylimit() &&
                admin.proxyonly());
    EXPECT_EQ(admin.serverport(), 1080);
    EXPECT_EQ(admin.serverpassword(), "p");
    EXPECT_EQ(admin.stack(), "gvisor");
    EXPECT_EQ(admin.settingsjson(), "{}");
    EXPECT_EQ(admin.resources().at("r"), "R");
    EXPECT_EQ(admin.ownerpid(), 77);
    const auto adminReply =
        decode<adminbgservice::AdminBgResponse>(len(1, "stopped") + len(2, "127.0.0.1:1") + vint(3, 1));
    EXPECT_EQ(adminReply.systemproxy(), "127.0.0.1:1");
    EXPECT_TRUE(adminReply.systemproxysocks());

    // protocol (12) packed, then one more entry unpacked: readers take both
    const std::string rule = vint(1, 4294967295LL) + vint(2, 1) + len(3, "builtin:ads") + vint(4, 3) +
                             len(5, "geosite-ads") + len(6, "com.app") + len(7, "app.exe") + len(8, "/bin/app") +
                             vint(9, 2) + len(10, "443") + len(11, "1000-2000") + len(12, varint(2) + varint(4)) +
                             vint(12, 5) + len(13, "10.0.0.0/8") + len(14, "192.168.0.0/16") + len(15, "a.example") +
                             len(16, ".example") + len(17, "ads") + len(18, "^ad\\.");
    // The second rule carries only enabled, so two field-1 payloads give two rules in order.
    const auto routes = decode<config::RouteRule>(len(1, rule) + len(1, vint(2, 1)));
    ASSERT_EQ(routes.rules_size(), 2);
    const auto &r = routes.rules(0);
    EXPECT_EQ(r.list_order(), 4294967295u);
    EXPECT_TRUE(r.enabled());
    EXPECT_EQ(r.name(), "builtin:ads");
    EXPECT_EQ(r.outbound(), config::block);
    EXPECT_EQ(r.network(), config::udp);
    ASSERT_EQ(r.protocol_size(), 3);
    EXPECT_EQ(r.protocol(0), config::quic);
    EXPECT_EQ(r.protocol(1), config::dns);
    EXPECT_EQ(r.protocol(2), config::bittorrent);
    EXPECT_EQ(r.rule_set(0), "geosite-ads");
    EXPECT_EQ(r.package_name(0), "com.app");
    EXPECT_EQ(r.process_name(0), "app.exe");
    EXPECT_EQ(r.process_path(0), "/bin/app");
    EXPECT_EQ(r.port_range(0), "443");
    EXPECT_EQ(r.source_port_range(0), "1000-2000");
    EXPECT_EQ(r.ip_cidr(0), "10.0.0.0/8");
    EXPECT_EQ(r.source_ip_cidr(0), "192.168.0.0/16");
    EXPECT_EQ(r.domain(0), "a.example");
    EXPECT_EQ(r.domain_suffix(0), ".example");
    EXPECT_EQ(r.domain_keyword(0), "ads");
    EXPECT_EQ(r.domain_regex(0), "^ad\\.");
}

TEST(WireEncode, WritesTheNumbersAndPacksRepeatedEnums)
{
    qcore::CoreInfoResponse info;
    info.set_corestate(qcore::STOPPED);
    info.set_messagetype(qcore::INSTANCE_NOT_STARTED);
    info.set_message("the core stopped while it started");
    // STOPPED is 0 and so is not written at all; INSTANCE_NOT_STARTED is 10.
    EXPECT_EQ(info.SerializeAsString(), vint(2, 10) + len(3, "the core stopped while it started"));

    config::Rule rule;
    rule.set_enabled(true);
    rule.add_protocol(config::http);
    rule.add_protocol(config::dns);
    // http and dns are 1 and 4, written packed as one field-12 payload rather than two tags.
    EXPECT_EQ(rule.SerializeAsString(), vint(2, 1) + len(12, varint(1) + varint(4)));

    qcore::SpeedTestRequest speed;
    speed.set_size(-2);
    // -2 is written as a ten-byte two's complement varint, not zigzag.
    EXPECT_EQ(speed.SerializeAsString(), vint(2, -2));
}

TEST(WireDecode, AbsentFieldsReadAsDefaults)
{
    // Empty input gives every field its zero value, which for enums is the enumerator numbered 0.
    const auto info = decode<qcore::CoreInfoResponse>("");
    EXPECT_EQ(info.corestate(), qcore::STOPPED);
    EXPECT_EQ(info.messagetype(), qcore::EMPTY);
    EXPECT_EQ(info.message(), "");
    EXPECT_EQ(decode<qcommon::Response>("").code(), qcommon::OK);
    EXPECT_EQ(decode<qcore::FetchUrlResponse>("").statuscode(), 0);
    EXPECT_EQ(decode<qcore::FetchUrlResponse>("").error(), qcore::FETCH_URL_ERROR_NONE);
}

TEST(WireDecode, UnknownNumbersReadAsZeroAndSurviveReencoding)
{
    // coreState 7, messageType 99, an enum list entry 9 and a field 9 the message lacks
    const std::string bytes = vint(1, 7) + vint(2, 99) + len(3, "m") + len(9, "future");
    // Unknown enum numbers stay in the fields, knownOrZero maps them to the zero enumerator, and
    // the unknown field 9 is kept and written back, so the bytes re-encode identically.
    const auto info = decode<qcore::CoreInfoResponse>(bytes);
    EXPECT_EQ(knownOrZero(info.corestate()), qcore::STOPPED);
    EXPECT_EQ(knownOrZero(info.messagetype()), qcore::EMPTY);
    EXPECT_EQ(knownOrZero(qcore::WAITING), qcore::WAITING);
    EXPECT_EQ(info.SerializeAsString(), bytes);

    // An unknown value's name is its number as text.
    EXPECT_EQ(protoEnumName(info.messagetype()), QStringLiteral("99"));
    EXPECT_EQ(protoEnumName(qcore::ALREADY_STOPPED), QStringLiteral("ALREADY_STOPPED"));
    EXPECT_EQ(protoEnumName(knownOrZero(decode<qcore::FetchUrlResponse>(vint(4, 42)).error())),
              QStringLiteral("FETCH_URL_ERROR_NONE"));

    // Packed entries 1 and 9, where 9 has no enumerator: the list re-encodes unchanged, and after
    // normalizeUnknownEnums the second entry reads as tls (0) with the size still 2.
    const std::string ruleBytes = len(12, varint(1) + varint(9));
    auto rule = decode<config::Rule>(ruleBytes);
    EXPECT_EQ(rule.SerializeAsString(), ruleBytes);
    normalizeUnknownEnums(rule);
    ASSERT_EQ(rule.protocol_size(), 2);
    EXPECT_EQ(rule.protocol(1), config::tls);
}

TEST(WireDecode, MalformedBytesFailWithoutCrashing)
{
    // Each case breaks the framing: a varint whose continuation never ends, a length of 50 over 5
    // bytes, a nonexistent wire type, a fixed64 with 2 bytes, field number 0, and a length beyond
    // 2^31.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"truncated varint", key(1, 0) + "\xff\xff"},
        {"length past the end", key(3, 2) + varint(50) + "short"},
        {"wire type 7", key(1, 7) + "x"},
        {"truncated 64-bit", key(7, 1) + "\x01\x02"},
        {"field number 0", key(0, 0) + varint(1)},
        {"length past 2^31", key(3, 2) + varint(3'000'000'000)},
    };
    for (const auto &[name, bytes] : cases) {
        qcore::CoreInfoResponse info;
        EXPECT_EQ(detail::decodeMessage(bytes, info), detail::Decoded::malformed) << name;
    }
    // a nested message cut short is refused, though the outer bytes frame correctly
    qcore::OutboundGroupList list;
    // The inner field 1 claims 9 bytes but has 2; the result is rejected, not malformed.
    EXPECT_EQ(detail::decodeMessage(len(1, key(1, 2) + varint(9) + "ab"), list), detail::Decoded::rejected);
    // text that is not UTF-8: well-formed, refused by the run time
    qcore::LogMessage line;
    EXPECT_EQ(detail::decodeMessage(len(3, "bad \xff\xfe"), line), detail::Decoded::rejected);
    // The same field with valid text decodes ok and the value is read.
    EXPECT_EQ(detail::decodeMessage(len(3, "fine"), line), detail::Decoded::ok);
    EXPECT_EQ(line.message(), "fine");
}

} // namespace
} // namespace wendrake
