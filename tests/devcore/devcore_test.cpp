// The stand-in core seen from outside: the engine program as a child process
// and the library loaded by path, both over mutual TLS.
#include "quorvelcore/proto/hello.grpc.pb.h"
#include "quorvelcore/proto/qcore.grpc.pb.h"
#include "singbox/model/singbox_config_option.h"
#include "support/test_support.h"
#include "tls/tls.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace wendrake {
namespace {

using devcore::CertificateUse;
using devcore::TlsIdentity;
using namespace std::chrono_literals;

// A loopback socket that accepts (through the kernel backlog) or, once
// closed, refuses: the two ends a delay test can meet.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(fd, 16);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
};

bool ended(QProcess &process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(5000);
}

int freePort()
{
    Listener probe;
    return probe.port;
}

TlsIdentity clientIdentity()
{
    auto identity = devcore::makeSelfSigned("QuorvelClient", CertificateUse::client);
    EXPECT_TRUE(identity) << identity.error();
    return *identity;
}

std::shared_ptr<grpc::Channel> channel(int port, const std::string &serverPem, const TlsIdentity &client)
{
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = serverPem;
    tls.pem_private_key = client.privateKeyPem;
    tls.pem_cert_chain = client.certificatePem;
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(tls));
}

std::unique_ptr<grpc::ClientContext> context(std::chrono::milliseconds limit = 5s)
{
    auto ctx = std::make_unique<grpc::ClientContext>();
    ctx->set_deadline(std::chrono::system_clock::now() + limit);
    return ctx;
}

grpc::Status greet(const std::shared_ptr<grpc::Channel> &channel, std::string *message = nullptr)
{
    hello::HelloRequest request;
    request.set_name("test");
    hello::HelloResponse reply;
    const auto status = hello::Hello::NewStub(channel)->SayHello(context().get(), request, &reply);
    if (message)
        *message = reply.message();
    return status;
}

// The engine program in a fresh base directory holding the client certificate.
struct Engine {
    QTemporaryDir base;
    TlsIdentity client = clientIdentity();
    int port = freePort();
    QProcess process;
    QString firstLine;
    QProcessEnvironment extra; // test switches

    void start(const QString &faults = {}, bool withSecret = true)
    {
        QDir(base.path()).mkpath("grpc");
        QFile file(base.filePath("grpc/client.crt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(client.certificatePem));
        file.close();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QUORVEL_CORE_SECRET");
        if (withSecret)
            environment.insert("QUORVEL_CORE_SECRET", QString(100, 'k'));
        environment.insert("DEVCORE_FAULTS", faults);
        environment.insert(extra);
        process.setProcessEnvironment(environment);
        process.start(QString(DEVCORE_ENGINE),
                      QStringList{"core", "--base-dir", base.path(), "--working-dir", base.path(), "--temp-dir",
                                  base.path(), "--listen", QString("127.0.0.1:%1").arg(port), "--mode", "1",
                                  "--owner-pid", QString::number(QCoreApplication::applicationPid())});
        ASSERT_TRUE(process.waitForStarted(5000));
        while (!process.canReadLine() && process.state() == QProcess::Running)
            process.waitForReadyRead(100);
        firstLine = QString::fromUtf8(process.readLine()).trimmed();
    }

    std::string serverPem() const
    {
        EXPECT_TRUE(firstLine.startsWith("QUORVEL_CORE_READY ")) << firstLine.toStdString();
        return QByteArray::fromBase64(firstLine.mid(19).toLatin1()).toStdString();
    }

    int stop()
    {
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(5000));
        return process.exitCode();
    }

    ~Engine()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

std::string writeConfig(const QTemporaryDir &dir, const QString &name, const nlohmann::json &config)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(config.dump()));
    return path.toStdString();
}

nlohmann::json proxy(const std::string &tag, int port)
{
    return {{"type", "vless"}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", port}, {"uuid", "u"}};
}

// A type v2ray cannot carry: the core lists it and fails its tests.
nlohmann::json unsupported(const std::string &tag, int port)
{
    return {{"type", "hysteria2"}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", port}, {"password", "p"}};
}

const qcore::OutboundInfo *findItem(const qcore::OutboundGroupList &list, const std::string &group,
                                    const std::string &tag)
{
    for (const auto &g : list.items())
        if (g.tag() == group)
            for (const auto &item : g.items())
                if (item.tag() == tag)
                    return &item;
    return nullptr;
}

// The default options, then a start of a configuration of these outbounds.
void startOutbounds(qcore::Core::Stub &stub, const QTemporaryDir &base, const std::string &name,
                    const nlohmann::json &outbounds)
{
    qcore::ChangeQuorvelSettingsRequest settings;
    settings.set_quorvelsettingsjson(wendrake::SingboxConfigOption{}.toJson().dump());
    qcore::CoreInfoResponse reply;
    ASSERT_TRUE(stub.ChangeQuorvelSettings(context().get(), settings, &reply).ok());
    qcore::StartRequest start;
    start.set_configpath(writeConfig(base, QString::fromStdString(name + ".json"), {{"outbounds", outbounds}}));
    start.set_configname(name);
    ASSERT_TRUE(stub.Start(context().get(), start, &reply).ok());
}

TEST(DevcoreEngine, ServesTheCoreOverMutualTls)
{
    Engine engine;
    engine.start();
    const auto core = channel(engine.port, engine.serverPem(), engine.client);
    std::string message;
    ASSERT_TRUE(greet(core, &message).ok());
    EXPECT_EQ(message, "hello test");

    auto stub = qcore::Core::NewStub(core);
    auto statesContext = context(10s);
    auto states = stub->CoreInfoListener(statesContext.get(), qcommon::Empty());
    qcore::CoreInfoResponse state;
    ASSERT_TRUE(states->Read(&state));
    EXPECT_EQ(state.corestate(), qcore::STOPPED);

    qcore::ChangeQuorvelSettingsRequest settings;
    settings.set_quorvelsettingsjson(wendrake::SingboxConfigOption{}.toJson().dump());
    qcore::CoreInfoResponse reply;
    ASSERT_TRUE(stub->ChangeQuorvelSettings(context().get(), settings, &reply).ok());
    EXPECT_EQ(reply.messagetype(), qcore::EMPTY);

    Listener open;
    const int closedPort = freePort();
    qcore::StartRequest start;
    start.set_configpath(writeConfig(
        engine.base, "one.json",
        {{"outbounds",
          {unsupported("near", open.port), proxy("gone", closedPort), {{"type", "direct"}, {"tag", "direct"}}}}}));
    start.set_configname("one");
    ASSERT_TRUE(stub->Start(context().get(), start, &reply).ok());
    EXPECT_EQ(reply.corestate(), qcore::STARTING);
    EXPECT_EQ(reply.messagetype(), qcore::EMPTY);
    ASSERT_TRUE(states->Read(&state));
    EXPECT_EQ(state.corestate(), qcore::STARTING);
    ASSERT_TRUE(states->Read(&state));
    EXPECT_EQ(state.corestate(), qcore::STARTED);
    ASSERT_TRUE(stub->Start(context().get(), start, &reply).ok());
    EXPECT_EQ(reply.messagetype(), qcore::ALREADY_STARTED);

    // groups come from the configuration's outbounds, direct left out
    auto groupsContext = context(10s);
    auto groups = stub->MainOutboundsInfo(groupsContext.get(), qcommon::Empty());
    qcore::OutboundGroupList list;
    ASSERT_TRUE(groups->Read(&list));
    // the selector, then the "lowest" group it names
    ASSERT_EQ(list.items_size(), 2);
    EXPECT_EQ(list.items(1).tag(), "lowest");
    EXPECT_EQ(list.items(0).tag(), "select");
    EXPECT_TRUE(list.items(0).selectable());
    ASSERT_EQ(list.items(0).items_size(), 3);
    EXPECT_TRUE(list.items(0).items(0).isgroup());
    EXPECT_EQ(list.items(0).items(1).host(), "127.0.0.1");
    EXPECT_EQ(list.items(0).items(1).port(), static_cast<uint32_t>(open.port));

    qcore::UrlTestRequest test;
    test.set_tag("lowest");
    qcommon::Response result;
    ASSERT_TRUE(stub->UrlTest(context().get(), test, &result).ok());
    EXPECT_EQ(result.code(), qcommon::OK);
    // delays come as they are measured; the last write holds both
    const qcore::OutboundInfo *near = nullptr;
    const qcore::OutboundInfo *gone = nullptr;
    while (!(near && gone && near->urltestdelay() != 0 && gone->urltestdelay() != 0)) {
        ASSERT_TRUE(groups->Read(&list));
        near = findItem(list, "select", "near");
        gone = findItem(list, "select", "gone");
        ASSERT_TRUE(near && gone);
    }
    // real delays through v2ray are the traffic tests' part; here the two ways a test fails
    EXPECT_EQ(near->urltestdelay(), 65000);
    EXPECT_GT(near->urltesttime().seconds(), 0);
    EXPECT_NE(near->error().find("not supported by the bundled core"), std::string::npos) << near->error();
    EXPECT_EQ(gone->urltestdelay(), 65000);
    EXPECT_FALSE(gone->error().empty());
    test.set_tag("nowhere");
    ASSERT_TRUE(stub->UrlTest(context().get(), test, &result).ok());
    EXPECT_EQ(result.code(), qcommon::FAILED);

    qcore::SelectOutboundRequest select;
    select.set_grouptag("select");
    select.set_outboundtag("gone");
    ASSERT_TRUE(stub->SelectOutbound(context().get(), select, &result).ok());
    EXPECT_EQ(result.code(), qcommon::OK);
    do
        ASSERT_TRUE(groups->Read(&list));
    while (list.items(0).selected() != "gone");
    EXPECT_EQ(list.items(0).items(0).tag(), "gone"); // the outbound in use comes first

    // a reload takes the new outbounds; a broken file is refused and the old ones stay
    start.set_configpath(writeConfig(engine.base, "two.json", {{"outbounds", {proxy("other", open.port)}}}));
    ASSERT_TRUE(stub->HotReload(context().get(), start, &reply).ok());
    EXPECT_EQ(reply.messagetype(), qcore::EMPTY);
    EXPECT_EQ(reply.corestate(), qcore::STARTED);
    ASSERT_TRUE(groups->Read(&list));
    EXPECT_TRUE(findItem(list, "select", "other"));
    start.set_configpath(engine.base.filePath("missing.json").toStdString());
    ASSERT_TRUE(stub->HotReload(context().get(), start, &reply).ok());
    EXPECT_EQ(reply.messagetype(), qcore::HOT_RELOAD_FAILED);

    ASSERT_TRUE(stub->Stop(context().get(), qcommon::Empty(), &reply).ok());
    EXPECT_EQ(reply.corestate(), qcore::STOPPED);
    EXPECT_EQ(reply.messagetype(), qcore::EMPTY);
    for (const auto expected : {qcore::HOT_RELOADING, qcore::STARTED, qcore::STOPPING, qcore::STOPPED}) {
        ASSERT_TRUE(states->Read(&state));
        EXPECT_EQ(state.corestate(), expected);
    }
    ASSERT_TRUE(stub->Stop(context().get(), qcommon::Empty(), &reply).ok());
    EXPECT_EQ(reply.messagetype(), qcore::ALREADY_STOPPED);

    statesContext->TryCancel();
    groupsContext->TryCancel();
    EXPECT_EQ(engine.stop(), 0);
}

// The delay-stream switch: the selector's members get delays although the core cannot carry them
// (a real test of theirs fails), every member at once first, then some of them each round.
TEST(DevcoreEngine, DelayStreamChangesTheSelectorsDelaysOverTime)
{
    Engine engine;
    engine.extra.insert("DEVCORE_DELAY_STREAM", "50:250");
    engine.start();
    auto stub = qcore::Core::NewStub(channel(engine.port, engine.serverPem(), engine.client));
    nlohmann::json outbounds = nlohmann::json::array();
    for (int i = 0; i < 8; ++i)
        outbounds.push_back(unsupported("p" + std::to_string(i), freePort()));
    startOutbounds(*stub, engine.base, "streamed", outbounds);

    auto groupsContext = context(30s);
    auto groups = stub->OutboundsInfo(groupsContext.get(), qcommon::Empty());
    qcore::OutboundGroupList list;
    // the members' delays in one list, checked as they come
    const auto delaysOf = [&list] {
        std::map<std::string, int32_t> out;
        for (const auto &group : list.items())
            for (const auto &item : group.items())
                if (group.tag() == "select" && !item.isgroup() && item.urltestdelay() != 0) {
                    EXPECT_GE(item.urltestdelay(), 40) << item.tag();
                    EXPECT_LE(item.urltestdelay(), 2500) << item.tag();
                    EXPECT_GT(item.urltesttime().seconds(), 0) << item.tag();
                    EXPECT_EQ(item.error(), "") << item.tag();
                    out[item.tag()] = item.urltestdelay();
                }
        return out;
    };
    std::map<std::string, int32_t> first;
    while (first.empty()) {
        ASSERT_TRUE(groups->Read(&list));
        first = delaysOf();
    }
    EXPECT_EQ(first.size(), 8u);
    std::map<std::string, int32_t> later = first;
    while (later == first) {
        ASSERT_TRUE(groups->Read(&list));
        later = delaysOf();
    }
    EXPECT_EQ(later.size(), 8u);

    groupsContext->TryCancel();
    qcore::CoreInfoResponse reply;
    ASSERT_TRUE(stub->Stop(context().get(), qcommon::Empty(), &reply).ok());
    EXPECT_EQ(engine.stop(), 0);
}

TEST(DevcoreEngine, JudgesEachOutboundsProtectionAndCanRefuseToClear)
{
    Engine engine;
    engine.start("clear-fails");
    auto stub = qcore::Core::NewStub(channel(engine.port, engine.serverPem(), engine.client));
    const int port = freePort();
    const auto with = [port](const std::string &tag, nlohmann::json extra) {
        nlohmann::json out = proxy(tag, port);
        for (auto &[key, value] : extra.items())
            out[key] = value;
        return out;
    };
    const std::vector<std::pair<nlohmann::json, std::string>> cases{
        {with("plain", {}), "plaintext"},
        {with("tls", {{"tls", {{"enabled", true}}}}), ""},
        {with("tls off", {{"tls", {{"enabled", false}}}}), "plaintext"},
        {with("tls insecure", {{"tls", {{"enabled", true}, {"insecure", true}}}}), "tls_insecure"},
        {with("tls enabled as text", {{"tls", {{"enabled", "yes"}}}}), "plaintext"},
        {with("ss none", {{"type", "shadowsocks"}, {"method", "none"}}), "no_cipher"},
        {with("ss aead", {{"type", "shadowsocks"}, {"method", "2022-blake3-aes-128-gcm"}}), ""},
        {with("vmess none", {{"type", "vmess"}, {"security", "none"}}), "no_cipher"},
        {with("vmess auto", {{"type", "vmess"}, {"security", "auto"}}), ""},
        {with("socks", {{"type", "socks"}}), "plaintext"},
        {with("wireguard", {{"type", "wireguard"}}), ""},
    };
    nlohmann::json outbounds = nlohmann::json::array();
    for (const auto &[entry, reason] : cases)
        outbounds.push_back(entry);
    startOutbounds(*stub, engine.base, "kinds", outbounds);

    auto groupsContext = context(10s);
    auto groups = stub->MainOutboundsInfo(groupsContext.get(), qcommon::Empty());
    qcore::OutboundGroupList list;
    ASSERT_TRUE(groups->Read(&list));
    for (const auto &[entry, reason] : cases) {
        const qcore::OutboundInfo *item = findItem(list, "select", entry["tag"].get<std::string>());
        ASSERT_TRUE(item) << entry["tag"];
        EXPECT_EQ(item->insecurereason(), reason) << entry["tag"];
        EXPECT_EQ(item->issecure(), reason.empty()) << entry["tag"];
    }

    qcommon::Response cleared;
    ASSERT_TRUE(stub->ClearSpeedTests(context().get(), qcommon::Empty(), &cleared).ok());
    EXPECT_EQ(cleared.code(), qcommon::FAILED);
    EXPECT_NE(cleared.message().find("fault switch"), std::string::npos);
    groupsContext->TryCancel();
    qcore::CoreInfoResponse reply;
    ASSERT_TRUE(stub->Stop(context().get(), qcommon::Empty(), &reply).ok());
    EXPECT_EQ(engine.stop(), 0);
}

TEST(DevcoreEngine, StartOfABrokenConfigurationReportsWhy)
{
    Engine engine;
    engine.start();
    auto stub = qcore::Core::NewStub(channel(engine.port, engine.serverPem(), engine.client));
    struct Case {
        std::string content;
        qcore::MessageType expected;
    };
    for (const auto &[content, expected] :
         {Case{"", qcore::ERROR_READING_CONFIG}, Case{"{not json", qcore::ERROR_PARSING_CONFIG},
          Case{R"({"outbounds":[]})", qcore::ERROR_PARSING_CONFIG}}) {
        qcore::StartRequest start;
        start.set_configpath(content.empty() ? engine.base.filePath("absent.json").toStdString()
                                             : writeConfig(engine.base, "bad.json", nlohmann::json()).c_str());
        if (!content.empty()) {
            QFile file(QString::fromStdString(start.configpath()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(content));
        }
        qcore::CoreInfoResponse reply;
        ASSERT_TRUE(stub->Start(context().get(), start, &reply).ok());
        EXPECT_EQ(reply.corestate(), qcore::STOPPED) << content;
        EXPECT_EQ(reply.messagetype(), expected) << content;
        EXPECT_FALSE(reply.message().empty());
    }
}

TEST(DevcoreEngine, RefusesAnUnregisteredClientCertificate)
{
    Engine engine;
    engine.start();
    const auto status = greet(channel(engine.port, engine.serverPem(), clientIdentity()));
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED) << status.error_message();
    EXPECT_TRUE(greet(channel(engine.port, engine.serverPem(), engine.client)).ok());
}

TEST(DevcoreEngine, FailuresBeforeReadyAreVisibleFromOutside)
{
    {
        Engine engine;
        engine.start("exit-before-ready");
        EXPECT_TRUE(ended(engine.process));
        EXPECT_EQ(engine.firstLine, "");
        EXPECT_EQ(engine.process.exitCode(), 1);
    }
    {
        Engine engine;
        engine.start("panic");
        EXPECT_TRUE(ended(engine.process));
        EXPECT_EQ(engine.process.exitCode(), 2);
        EXPECT_TRUE(engine.process.readAllStandardError().startsWith("panic: "));
        QFile crash(engine.base.filePath("data/stderrGRPC_NORMAL.log"));
        ASSERT_TRUE(crash.open(QIODevice::ReadOnly));
        EXPECT_TRUE(crash.readAll().startsWith("panic: "));
    }
    {
        Engine engine;
        engine.start({}, false);
        EXPECT_EQ(engine.firstLine, "QUORVEL_CORE_ERROR QUORVEL_CORE_SECRET is not set");
    }
    {
        // a port that is really taken
        Engine engine;
        Listener taken;
        engine.port = taken.port;
        engine.start();
        EXPECT_TRUE(engine.firstLine.startsWith("QUORVEL_CORE_ERROR ")) << engine.firstLine.toStdString();
        EXPECT_TRUE(engine.firstLine.contains("already in use")) << engine.firstLine.toStdString();
    }
}

TEST(DevcoreEngine, InUseFaultFailsTheFirstStartsOnly)
{
    Engine engine; // one base and temporary directory: the starts are counted there
    for (int attempt = 1; attempt <= 3; ++attempt) {
        engine.start("in-use:2");
        if (attempt < 3) {
            EXPECT_TRUE(engine.firstLine.startsWith("QUORVEL_CORE_ERROR ")) << attempt;
            EXPECT_TRUE(engine.firstLine.contains("already in use")) << attempt;
            EXPECT_TRUE(ended(engine.process));
        } else {
            EXPECT_TRUE(greet(channel(engine.port, engine.serverPem(), engine.client)).ok());
            EXPECT_EQ(engine.stop(), 0);
        }
    }
}

// The library can be set up once per process, so one test covers it.
TEST(DevcoreLibrary, SetUpRegisterAndGreetOverTls)
{
    void *library = dlopen(QString(DEVCORE_LIBRARY).toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    using Setup =
        char *(*)(const char *, const char *, const char *, int, const char *, const char *, long long, unsigned char);
    const auto setup = reinterpret_cast<Setup>(dlsym(library, "setup"));
    const auto freeString = reinterpret_cast<void (*)(char *)>(dlsym(library, "freeString"));
    const auto serverKey = reinterpret_cast<char *(*)()>(dlsym(library, "GetServerPublicKey"));
    const auto addClient = reinterpret_cast<char *(*)(const char *)>(dlsym(library, "AddGrpcClientPublicKey"));
    ASSERT_TRUE(setup && freeString && serverKey && addClient);
    const auto take = [&](char *text) {
        std::string out(text);
        freeString(text);
        return out;
    };

    EXPECT_EQ(take(serverKey()), "");
    QTemporaryDir dir;
    const int port = freePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string path = dir.path().toStdString();
    EXPECT_STRNE(setup(path.c_str(), path.c_str(), path.c_str(), 1, listen.c_str(), "", 0, 0), "");
    ASSERT_STREQ(setup(path.c_str(), path.c_str(), path.c_str(), 1, listen.c_str(), "secret", 0, 0), "");
    const std::string serverPem = take(serverKey());
    ASSERT_TRUE(serverPem.starts_with("-----BEGIN CERTIFICATE-----"));

    const TlsIdentity client = clientIdentity();
    EXPECT_FALSE(greet(channel(port, serverPem, client)).ok());
    EXPECT_NE(take(addClient("not a certificate")), "");
    ASSERT_EQ(take(addClient(client.certificatePem.c_str())), "");
    std::string message;
    ASSERT_TRUE(greet(channel(port, serverPem, client), &message).ok());
    EXPECT_EQ(message, "hello test");
    EXPECT_FALSE(greet(channel(port, serverPem, clientIdentity())).ok());

    // a list of links becomes a configuration, written where asked
    auto stub = qcore::Core::NewStub(channel(port, serverPem, client));
    const QString links = "vless://id@a.example:443?sni=a#First\n"
                          "not a link\n"
                          "trojan://pw@b.example:8443#Second\n"
                          "ss://" +
                          QByteArray("aes-128-gcm:pw").toBase64() + "@c.example:8388#Third\n";
    QFile linkFile(dir.filePath("links.txt"));
    ASSERT_TRUE(linkFile.open(QIODevice::WriteOnly));
    linkFile.write(links.toUtf8());
    linkFile.close();
    qcore::ParseRequest parse;
    parse.set_configpath(dir.filePath("links.txt").toStdString());
    parse.set_temppath(dir.filePath("out.json").toStdString());
    qcore::ParseResponse parsed;
    ASSERT_TRUE(stub->Parse(context().get(), parse, &parsed).ok());
    ASSERT_EQ(parsed.responsecode(), qcommon::OK) << parsed.message();
    QFile written(dir.filePath("out.json"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto config = nlohmann::json::parse(written.readAll().toStdString());
    ASSERT_EQ(config["outbounds"].size(), 3u);
    EXPECT_EQ(config["outbounds"][0]["type"], "vless");
    EXPECT_EQ(config["outbounds"][0]["tag"], "First");
    EXPECT_EQ(config["outbounds"][0]["server_port"], 443);
    EXPECT_EQ(config["outbounds"][1]["password"], "pw");
    EXPECT_EQ(config["outbounds"][2]["type"], "shadowsocks");
    EXPECT_EQ(config["outbounds"][2]["method"], "aes-128-gcm");
    EXPECT_EQ(config["outbounds"][2]["server"], "c.example");

    // the plain proxy forms carry their login; an address with a path is a subscription, not a proxy
    qcore::ParseRequest plain;
    plain.set_content("http://user:p%40ss@h.example:3128#Web\nhttps://s.example:8443#Secure\n"
                      "socks5://u:pw@127.0.0.1:1080#Sock\nhttps://sub.example/list?token=1\n"
                      "trojan://pw@t.example:443?type=ws&path=%2Fws&host=cdn.example&sni=t.example#WS");
    ASSERT_TRUE(stub->Parse(context().get(), plain, &parsed).ok());
    ASSERT_EQ(parsed.responsecode(), qcommon::OK) << parsed.message();
    const auto forms = nlohmann::json::parse(parsed.content())["outbounds"];
    ASSERT_EQ(forms.size(), 4u) << forms.dump();
    EXPECT_EQ(forms[0]["type"], "http");
    EXPECT_EQ(forms[0]["username"], "user");
    EXPECT_EQ(forms[0]["password"], "p@ss");
    EXPECT_FALSE(forms[0].contains("tls"));
    EXPECT_EQ(forms[1]["type"], "http");
    EXPECT_EQ(forms[1]["tls"]["enabled"], true);
    EXPECT_EQ(forms[2]["type"], "socks");
    EXPECT_EQ(forms[2]["username"], "u");
    EXPECT_EQ(forms[3]["transport"]["type"], "ws");
    EXPECT_EQ(forms[3]["transport"]["path"], "/ws");
    EXPECT_EQ(forms[3]["transport"]["headers"]["Host"], "cdn.example");
    EXPECT_EQ(forms[3]["tls"]["server_name"], "t.example");

    qcore::ParseRequest broken;
    broken.set_content(R"({"outbounds":[{"type":"selector","tag":"s","outbounds":["missing"]}]})");
    ASSERT_TRUE(stub->Parse(context().get(), broken, &parsed).ok());
    EXPECT_EQ(parsed.responsecode(), qcommon::FAILED);
    EXPECT_NE(parsed.message().find("unknown outbound"), std::string::npos);
}

// A one-shot HTTP server on loopback, answered from a thread of its own.
TEST(DevcoreEngine, FetchUrlMakesARealRequest)
{
    Listener http;
    std::string seenRequest;
    std::thread server([&] {
        const int peer = accept(http.fd, nullptr, nullptr);
        char buffer[4096];
        const auto got = read(peer, buffer, sizeof buffer);
        seenRequest.assign(buffer, got > 0 ? static_cast<size_t>(got) : 0);
        const std::string answer = "HTTP/1.1 404 Not Found\r\nX-Mixed-Case: yes\r\nContent-Length: 4\r\n"
                                   "Connection: close\r\n\r\ngone";
        write(peer, answer.data(), answer.size());
        close(peer);
    });
    Engine engine;
    engine.start();
    auto stub = qcore::Core::NewStub(channel(engine.port, engine.serverPem(), engine.client));
    qcore::FetchUrlRequest request;
    request.set_url("http://127.0.0.1:" + std::to_string(http.port) + "/sub");
    request.set_useragent("WendrakeTest/1");
    request.set_timeoutms(5000);
    qcore::FetchUrlResponse reply;
    ASSERT_TRUE(stub->FetchUrl(context(10s).get(), request, &reply).ok());
    server.join();
    EXPECT_NE(seenRequest.find("GET /sub"), std::string::npos);
    EXPECT_NE(seenRequest.find("WendrakeTest/1"), std::string::npos);
    EXPECT_EQ(reply.error(), qcore::FETCH_URL_ERROR_NONE);
    EXPECT_EQ(reply.statuscode(), 404);
    EXPECT_EQ(reply.body(), "gone");
    bool found = false;
    for (const auto &header : reply.headers())
        found = found || (header.name() == "x-mixed-case" && header.value() == "yes");
    EXPECT_TRUE(found);

    request.set_url("http://127.0.0.1:" + std::to_string(freePort()) + "/");
    ASSERT_TRUE(stub->FetchUrl(context(10s).get(), request, &reply).ok());
    EXPECT_EQ(reply.error(), qcore::FETCH_URL_ERROR_REFUSED);
    EXPECT_FALSE(reply.errordetail().empty());
}

} // namespace
} // namespace wendrake
