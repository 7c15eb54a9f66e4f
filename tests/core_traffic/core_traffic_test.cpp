// Traffic through the stand-in core's data plane, over the core protocol: the
// engine program with v2ray under it, real remote proxies (ss-server, a v2ray
// server) and HTTP destinations, all on 127.0.0.1.
#include "live_core.h"
#include "singbox/model/singbox_config_option.h"
#include "support/test_support.h"
#include "traffic_servers.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::HttpDestination;
using test::ProxyServer;
using test::Via;

const std::string kUuid = "6f1b5a3e-2c4d-4e8f-9a0b-1c2d3e4f5a6b";

// The test switches that let other suites share a machine are off here: the
// mixed port is the one the options name and TUN is refused.
QProcessEnvironment realCore(QProcessEnvironment extra = {})
{
    extra.insert("DEVCORE_MIXED_PORT_ANY", "");
    extra.insert("DEVCORE_PRETEND_TUN", "");
    return extra;
}

std::string ssLink(const std::string &method, const std::string &password, int port, const std::string &name)
{
    return "ss://" + QByteArray::fromStdString(method + ":" + password).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString() +
           "@127.0.0.1:" + std::to_string(port) + "#" + name;
}

std::string vmessLink(int port, const std::string &name)
{
    const QJsonObject o{{"v", "2"},    {"ps", QString::fromStdString(name)}, {"add", "127.0.0.1"},
                        {"port", port}, {"id", QString::fromStdString(kUuid)}, {"aid", 0},
                        {"net", "tcp"}, {"scy", "auto"}};
    return "vmess://" + QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64().toStdString();
}

// One engine, its groups and states followed while it lives.
struct Core {
    explicit Core(QProcessEnvironment extra = {}) : engine({}, realCore(std::move(extra))), client(engine.client())
    {
        states = client.coreInfoListener({}, {.onItem = [this](qcore::CoreInfoResponse s) { seen.push_back(s); }});
        groupStream = client.outboundsInfo({}, {.onItem = [this](qcore::OutboundGroupList l) { groups = l; }});
    }

    // `values` over a whole options document, which the core requires.
    void options(nlohmann::json values)
    {
        nlohmann::json document = nlohmann::json::parse(wendrake::SingboxConfigOption{}.toJson().dump());
        if (values.is_object())
            document.update(values);
        document["mixed-port"] = mixedPort;
        qcore::ChangeQuorvelSettingsRequest request;
        request.set_quorvelsettingsjson(document.dump());
        const auto reply = test::run(client.changeQuorvelSettings(request));
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->messagetype(), qcore::EMPTY) << reply->message();
    }

    // The core's Parse turns the text into the configuration that is started.
    std::string parse(const std::string &text)
    {
        qcore::ParseRequest request;
        request.set_content(text);
        const auto reply = test::run(client.parse(request));
        EXPECT_TRUE(reply.has_value());
        EXPECT_EQ(reply->responsecode(), qcommon::OK) << reply->message();
        return reply ? reply->content() : std::string();
    }

    // The state the start settles in: started, no proxies or stopped.
    qcore::CoreInfoResponse start(const std::string &config)
    {
        const QString path = engine.base().filePath("profile.json");
        test::writeFile(path, QByteArray::fromStdString(config));
        qcore::StartRequest request;
        request.set_configpath(path.toStdString());
        request.set_configname("traffic");
        seen.clear();
        const auto reply = test::run(client.start(request));
        EXPECT_TRUE(reply.has_value());
        if (reply && reply->corestate() == qcore::STOPPED)
            return *reply;
        test::waitUntil([&] { return settled().has_value(); }, 15s);
        return settled().value_or(qcore::CoreInfoResponse());
    }

    // The first state that ends what came after the last report of `from`.
    std::optional<qcore::CoreInfoResponse> settled(qcore::CoreStates from = qcore::STARTING) const
    {
        const auto begun = std::find_if(seen.rbegin(), seen.rend(), [&](const auto &s) { return s.corestate() == from; });
        if (begun == seen.rend())
            return std::nullopt;
        for (auto it = begun.base(); it != seen.end(); ++it)
            if (it->corestate() == qcore::STARTED || it->corestate() == qcore::NO_AVAILABLE_PROXIES ||
                it->corestate() == qcore::STOPPED)
                return *it;
        return std::nullopt;
    }

    qcommon::Response select(const std::string &tag, const std::string &group = "select")
    {
        qcore::SelectOutboundRequest request;
        request.set_grouptag(group);
        request.set_outboundtag(tag);
        return test::run(client.selectOutbound(request)).value_or(qcommon::Response());
    }

    qcommon::Response urlTest(const std::string &tag)
    {
        qcore::UrlTestRequest request;
        request.set_tag(tag);
        return test::run(client.urlTest(request)).value_or(qcommon::Response());
    }

    qcore::SystemInfo stats() { return test::run(client.getSystemInfo({})).value_or(qcore::SystemInfo()); }

    const qcore::OutboundInfo *item(const std::string &group, const std::string &tag) const
    {
        for (const auto &g : groups.items())
            if (g.tag() == group)
                for (const auto &i : g.items())
                    if (i.tag() == tag)
                        return &i;
        return nullptr;
    }

    // Turns the loop until the followed groups show `done`.
    bool groupsShow(const std::function<bool()> &done) { return test::waitUntil(done, 10s); }

    int mixedPort = test::loopbackPort();
    test::LiveEngine engine;
    CoreClient client;
    std::vector<qcore::CoreInfoResponse> seen;
    qcore::OutboundGroupList groups;
    ResponseStream<qcore::CoreInfoResponse> states;
    ResponseStream<qcore::OutboundGroupList> groupStream;
};

bool validDelay(const qcore::OutboundInfo *item)
{
    return item && item->urltestdelay() >= 1 && item->urltestdelay() < 65000;
}

TEST(CoreTraffic, ImportedLinksCarryTrafficThroughTheSelectedMember)
{
    HttpDestination asked("asked"), viaVmess("via-vmess"), viaVless("via-vless");
    const auto ss = ProxyServer::shadowsocks("chacha20-ietf-poly1305", "ss-secret");
    const auto v2 = ProxyServer::v2ray(kUuid, viaVmess.port(), viaVless.port());
    QProcessEnvironment environment;
    environment.insert("DEVCORE_DOWNLOAD_TEST_URL", QString::fromStdString(asked.url("/bytes")));
    environment.insert("DEVCORE_UPLOAD_TEST_URL", QString::fromStdString(asked.url("/upload")));
    Core core(environment);
    core.options({{"connection-test-url", asked.url("/204")}, {"ipinfo-url", asked.url("/ip")}});

    const std::string links = ssLink("chacha20-ietf-poly1305", "ss-secret", ss->port(), "SS") + "\n" +
                              vmessLink(v2->port(), "VM") + "\n" + "vless://" + kUuid + "@127.0.0.1:" +
                              std::to_string(v2->secondPort()) + "?type=tcp&security=none#VL\n" +
                              "hy2://pw@127.0.0.1:9#Fast\n";
    const auto started = core.start(core.parse(links));
    ASSERT_EQ(started.corestate(), qcore::STARTED) << started.message();

    // the automatic group starts on the first member that can carry; every client form reaches the destination
    for (const Via via : {Via::socks5, Via::httpPlain, Via::httpConnect}) {
        const auto answer = test::getThrough(via, core.mixedPort, asked.port(), "/name");
        ASSERT_TRUE(answer.has_value()) << static_cast<int>(via) << ": " << answer.error();
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, "asked") << static_cast<int>(via);
    }
    EXPECT_EQ(core.stats().currentoutbound(), "SS");

    // a selection holds for the next connection; the v2ray server's inbounds each lead elsewhere
    struct Pick {
        std::string tag, body;
    };
    for (const auto &[tag, body] : {Pick{"VM", "via-vmess"}, Pick{"VL", "via-vless"}, Pick{"SS", "asked"}}) {
        ASSERT_EQ(core.select(tag).code(), qcommon::OK) << tag;
        const auto answer = test::getThrough(Via::socks5, core.mixedPort, asked.port(), "/name");
        ASSERT_TRUE(answer.has_value()) << tag << ": " << answer.error();
        EXPECT_EQ(answer->body, body) << tag;
        EXPECT_EQ(core.stats().currentoutbound(), tag);
    }

    // a member the bundled core cannot carry refuses the connection and never goes direct
    const int before = asked.requests();
    ASSERT_EQ(core.select("Fast").code(), qcommon::OK);
    EXPECT_FALSE(test::getThrough(Via::socks5, core.mixedPort, asked.port(), "/name").has_value());
    const auto plain = test::getThrough(Via::httpPlain, core.mixedPort, asked.port(), "/name");
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(plain->status, 502);
    EXPECT_EQ(asked.requests(), before);

    // delays are real requests through each member
    ASSERT_EQ(core.urlTest("lowest").code(), qcommon::OK);
    // each member's test ends on its own: wait for all three
    const auto allTested = [&] {
        for (const char *tag : {"SS", "VM", "VL"})
            if (!validDelay(core.item("select", tag)))
                return false;
        return true;
    };
    EXPECT_TRUE(core.groupsShow(allTested));
    for (const char *tag : {"SS", "VM", "VL"})
        EXPECT_TRUE(validDelay(core.item("select", tag))) << tag;
    const auto *fast = core.item("select", "Fast");
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->urltestdelay(), 65000);
    EXPECT_NE(fast->error().find("not supported by the bundled core"), std::string::npos) << fast->error();
    // and the exit facts are asked through the member too
    ASSERT_TRUE(core.groupsShow([&] {
        const auto *item = core.item("select", "VM");
        return item && item->ipinfo().ip() == "127.0.0.1";
    }));
    EXPECT_EQ(core.item("select", "SS")->ipinfo().org(), "Loopback asked");

    // speed tests measure real transfers through the member
    qcore::SpeedTestRequest speed;
    speed.set_tag("SS");
    speed.set_size(4'000'000);
    const auto download = test::run(core.client.downloadTest(speed));
    ASSERT_TRUE(download.has_value());
    EXPECT_EQ(download->code(), qcommon::OK) << download->message();
    const auto upload = test::run(core.client.uploadTest(speed));
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->code(), qcommon::OK) << upload->message();
    ASSERT_TRUE(core.groupsShow([&] {
        const auto *item = core.item("select", "SS");
        return item && item->downloadspeed() > 0 && item->uploadspeed() > 0 && !item->downloadtesting();
    }));
    speed.set_tag("Fast");
    const auto refused = test::run(core.client.downloadTest(speed));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), qcommon::FAILED);

    // statistics count the bytes both ways
    ASSERT_EQ(core.select("SS").code(), qcommon::OK);
    const auto totals = core.stats();
    const auto bytes = test::getThrough(Via::socks5, core.mixedPort, asked.port(), "/bytes?bytes=300000");
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(bytes->body.size(), 300000u);
    const auto after = core.stats();
    EXPECT_GE(after.downlinktotal() - totals.downlinktotal(), 300000);
    EXPECT_GT(after.uplinktotal(), totals.uplinktotal());
    ASSERT_TRUE(core.groupsShow([&] {
        const auto *item = core.item("select", "SS");
        return item && item->download() >= 300000;
    }));

    // a stopped server is a failed test, the others still have a delay
    ss->stop();
    ASSERT_EQ(core.urlTest("lowest").code(), qcommon::OK);
    // delays stream in as they are measured: wait for the write that holds the whole test
    ASSERT_TRUE(core.groupsShow([&] {
        const auto *item = core.item("select", "SS");
        const auto *vm = core.item("select", "VM");
        const auto *group = core.item("select", "lowest");
        return item && item->urltestdelay() == 65000 && validDelay(vm) && group &&
               group->groupselectedtag() != "SS";
    }));
    EXPECT_TRUE(validDelay(core.item("select", "VM")));
    EXPECT_FALSE(core.item("select", "SS")->error().empty());
    // and the automatic group leaves it for a working member
    const auto *automatic = core.item("select", "lowest");
    ASSERT_TRUE(automatic);
    EXPECT_NE(automatic->groupselectedtag(), "SS");
    EXPECT_NE(automatic->groupselectedtag(), "Fast");
}

TEST(CoreTraffic, BadInputIsRefusedAndNothingGoesDirect)
{
    HttpDestination asked("asked");
    const std::string password = "pa\"ss\\word\nwith 'quotes'";
    const auto ss = ProxyServer::shadowsocks("aes-256-gcm", password);
    Core core;
    core.options({{"connection-test-url", asked.url("/204")}});
    const nlohmann::json config = {
        {"outbounds",
         {{{"type", "selector"}, {"tag", "select"}, {"outbounds", {"quoted", "strange", "nowhere"}}},
          {{"type", "shadowsocks"},
           {"tag", "quoted"},
           {"server", "127.0.0.1"},
           {"server_port", ss->port()},
           {"method", "aes-256-gcm"},
           {"password", password}},
          {{"type", "teleport"}, {"tag", "strange"}, {"server", "127.0.0.1"}, {"server_port", 9}},
          {{"type", "socks"}, {"tag", "nowhere"}, {"server", "no such host"}, {"server_port", 1080}},
          {{"type", "direct"}, {"tag", "direct"}}}}};
    const auto started = core.start(config.dump());
    ASSERT_EQ(started.corestate(), qcore::STARTED) << started.messagetype() << " " << started.message();

    // a password with quotes, a backslash and a newline reaches the server intact
    const auto answer = test::getThrough(Via::httpConnect, core.mixedPort, asked.port(), "/name");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->body, "asked");

    const int before = asked.requests();
    for (const char *tag : {"strange", "nowhere"}) {
        ASSERT_EQ(core.select(tag).code(), qcommon::OK);
        EXPECT_FALSE(test::getThrough(Via::httpConnect, core.mixedPort, asked.port(), "/name").has_value()) << tag;
    }
    EXPECT_EQ(asked.requests(), before);
    EXPECT_EQ(core.urlTest("select").code(), qcommon::OK);
    ASSERT_TRUE(core.groupsShow([&] {
        const auto *item = core.item("select", "nowhere");
        return item && item->urltestdelay() == 65000;
    }));
    EXPECT_NE(core.item("select", "strange")->error().find("not supported by the bundled core"), std::string::npos);
    EXPECT_TRUE(validDelay(core.item("select", "quoted")));
    EXPECT_EQ(asked.requests(), before + 1); // only the test through "quoted" came

    // clients that speak neither SOCKS5 nor HTTP, or speak them badly, are turned away
    EXPECT_EQ(test::exchangeRaw(core.mixedPort, std::string("\x16\x03\x01\x00\x05hello", 10)), "");
    EXPECT_EQ(test::exchangeRaw(core.mixedPort, std::string("\x04\x01\x00\x50\x7f\x00\x00\x01\x00", 9)), "");
    EXPECT_TRUE(test::exchangeRaw(core.mixedPort, "GARBAGE\r\n\r\n").starts_with("HTTP/1.1 400"));
    EXPECT_TRUE(test::exchangeRaw(core.mixedPort, "GET /relative HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 400"));
    // a SOCKS5 command other than CONNECT gets "command not supported"
    EXPECT_EQ(test::exchangeRaw(core.mixedPort, std::string("\x05\x01\x00\x05\x09\x00\x01\x7f\x00\x00\x01\x00\x50", 13)),
              std::string("\x05\x00\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00", 12));
    // the core is still there and still carries
    ASSERT_EQ(core.select("quoted").code(), qcommon::OK);
    EXPECT_TRUE(test::getThrough(Via::socks5, core.mixedPort, asked.port(), "/name").has_value());

    // a malformed link is a clear failure of Parse; a group naming a missing outbound one of Start
    qcore::ParseRequest parse;
    parse.set_content("vless://@:99999?type=ws#broken\nss://not-base64@#x");
    const auto parsed = test::run(core.client.parse(parse));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->responsecode(), qcommon::FAILED);
    EXPECT_FALSE(parsed->message().empty());
    qcommon::Empty empty;
    test::run(core.client.stop(empty));
    const auto missing = core.start(R"({"outbounds":[{"type":"selector","tag":"s","outbounds":["ghost"]}]})");
    EXPECT_EQ(missing.corestate(), qcore::STOPPED);
    EXPECT_NE(missing.message().find("unknown outbound"), std::string::npos) << missing.message();
}

TEST(CoreTraffic, LanSharingDemandsThePassword)
{
    HttpDestination asked("asked");
    const auto ss = ProxyServer::shadowsocks("chacha20-ietf-poly1305", "k");
    Core core;
    core.options({{"allow-connection-from-lan", true}, {"lan-sharing-password", "lan-pass"}});
    ASSERT_EQ(core.start(core.parse(ssLink("chacha20-ietf-poly1305", "k", ss->port(), "SS"))).corestate(),
              qcore::STARTED);
    for (const Via via : {Via::socks5, Via::httpPlain, Via::httpConnect}) {
        const auto without = test::getThrough(via, core.mixedPort, asked.port(), "/name");
        EXPECT_TRUE(!without.has_value() || without->status == 407) << static_cast<int>(via);
        const auto wrong = test::getThrough(via, core.mixedPort, asked.port(), "/name", "quorvel", "nope");
        EXPECT_TRUE(!wrong.has_value() || wrong->status == 407) << static_cast<int>(via);
        const auto with = test::getThrough(via, core.mixedPort, asked.port(), "/name", "quorvel", "lan-pass");
        ASSERT_TRUE(with.has_value()) << static_cast<int>(via) << ": " << with.error();
        EXPECT_EQ(with->body, "asked");
    }
    EXPECT_EQ(asked.requests(), 3);
}

// The children of a process, by their command line.
std::vector<pid_t> childrenNamed(qint64 parent, const std::string &name)
{
    std::vector<pid_t> out;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string command;
        std::getline(cmdline, command, '\0');
        if (ppid == parent && command.find(name) != std::string::npos && state != "Z")
            out.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return out;
}

TEST(CoreTraffic, FaultsStopTheStartOrTheConnectionWithTheirReason)
{
    HttpDestination asked("asked");
    const auto ss = ProxyServer::shadowsocks("chacha20-ietf-poly1305", "k");
    Core core;
    const std::string config = core.parse(ssLink("chacha20-ietf-poly1305", "k", ss->port(), "SS"));
    core.options({});

    // a configuration left by a core that died goes at the next start; one of a live process stays
    test::writeFile(core.engine.base().filePath("v2ray-999999999-1.json"), "{\"password\":\"old\"}");
    const QString live = core.engine.base().filePath(QString("v2ray-%1-1.json").arg(QCoreApplication::applicationPid()));
    test::writeFile(live, "{}");

    // the mixed port already taken
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(core.mixedPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        listen(fd, 1);
        const auto failed = core.start(config);
        close(fd);
        EXPECT_EQ(failed.corestate(), qcore::STOPPED);
        EXPECT_NE(failed.message().find("address already in use"), std::string::npos) << failed.message();
    }

    // TUN needs the full core
    core.options({{"enable-tun", true}});
    const auto tun = core.start(config);
    EXPECT_EQ(tun.corestate(), qcore::STOPPED);
    EXPECT_NE(tun.message().find("TUN"), std::string::npos) << tun.message();

    // v2ray ending under a running connection stops it with v2ray's last words
    core.options({});
    ASSERT_EQ(core.start(config).corestate(), qcore::STARTED);
    const QDir base(core.engine.base().path());
    EXPECT_FALSE(QFile::exists(base.filePath("v2ray-999999999-1.json")));
    ASSERT_TRUE(QFile::remove(live));
    const auto written = base.entryList({"v2ray-*.json"}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(QFile(base.filePath(written.front())).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const auto v2ray = childrenNamed(core.engine.pid(), "v2ray");
    ASSERT_EQ(v2ray.size(), 1u);
    kill(v2ray.front(), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return core.settled(qcore::STARTED).has_value(); }));
    EXPECT_EQ(core.settled(qcore::STARTED)->corestate(), qcore::STOPPED);
    EXPECT_NE(core.settled(qcore::STARTED)->message().find("v2ray exited"), std::string::npos)
        << core.settled(qcore::STARTED)->message();
    EXPECT_FALSE(test::getThrough(Via::socks5, core.mixedPort, asked.port(), "/name").has_value());
    EXPECT_TRUE(test::waitUntil([&] { return base.entryList({"v2ray-*.json"}, QDir::Files).isEmpty(); }));

    // a start after it works again
    ASSERT_EQ(core.start(config).corestate(), qcore::STARTED);
    EXPECT_TRUE(test::getThrough(Via::socks5, core.mixedPort, asked.port(), "/name").has_value());

    // a reload of the same outbounds keeps v2ray; other outbounds bring a new one, and traffic goes on
    const auto reload = [&](const std::string &text) {
        test::writeFile(core.engine.base().filePath("reload.json"), QByteArray::fromStdString(text));
        qcore::StartRequest request;
        request.set_configpath(core.engine.base().filePath("reload.json").toStdString());
        return test::run(core.client.hotReload(request)).value_or(qcore::CoreInfoResponse());
    };
    const auto running = childrenNamed(core.engine.pid(), "v2ray");
    ASSERT_EQ(reload(config).messagetype(), qcore::EMPTY);
    EXPECT_EQ(childrenNamed(core.engine.pid(), "v2ray"), running);
    const auto other = ProxyServer::shadowsocks("aes-128-gcm", "other");
    const auto changed = reload(core.parse(ssLink("aes-128-gcm", "other", other->port(), "Other")));
    EXPECT_EQ(changed.messagetype(), qcore::EMPTY) << changed.message();
    EXPECT_EQ(changed.corestate(), qcore::STARTED);
    EXPECT_NE(childrenNamed(core.engine.pid(), "v2ray"), running);
    EXPECT_EQ(core.stats().currentoutbound(), "Other");
    EXPECT_TRUE(test::getThrough(Via::socks5, core.mixedPort, asked.port(), "/name").has_value());

    // a stop takes v2ray and its file away
    qcommon::Empty empty;
    ASSERT_TRUE(test::run(core.client.stop(empty)).has_value());
    EXPECT_TRUE(childrenNamed(core.engine.pid(), "v2ray").empty());
    EXPECT_TRUE(base.entryList({"v2ray-*.json"}, QDir::Files).isEmpty());
}

TEST(CoreTraffic, AMissingV2raySaysSoAtStart)
{
    QProcessEnvironment environment;
    environment.insert("PATH", "/nonexistent");
    Core core(environment);
    core.options({});
    const auto failed = core.start(core.parse(ssLink("chacha20-ietf-poly1305", "k", 9, "SS")));
    EXPECT_EQ(failed.corestate(), qcore::STOPPED);
    EXPECT_NE(failed.message().find("v2ray"), std::string::npos) << failed.message();
    EXPECT_NE(failed.message().find("PATH"), std::string::npos) << failed.message();
}

} // namespace
} // namespace wendrake
