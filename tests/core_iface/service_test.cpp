// The elevated-service stand-in from outside: its secret file, the secret
// header on every call, the configuration it is handed, the tool that stops
// its core, and the core's ensure step that brings it up.
#include "live_core.h"
#include "support/test_support.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<grpc::Channel> plain(int port)
{
    // The service is reached without TLS, so admission rests only on the secret header.
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
}

CallOptions withSecret(const QString &secret)
{
    CallOptions options;
    // Every call also gets a 5 s limit, so a service that never answers fails the test instead of
    // blocking it.
    options.metadata["x-quorvel-secret"] = secret.toStdString();
    options.timeout = 5s;
    return options;
}

adminbgservice::AdminBgStartRequest startRequest(bool proxyOnly, const char *config = nullptr)
{
    adminbgservice::AdminBgStartRequest request = test::serviceStartRequest(proxyOnly, config);
    (*request.mutable_resources())["0-ca.pem"] = "bytes";
    return request;
}

int runTool(const test::ServicePlace &place, QString *errorText = nullptr)
{
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(place.environment());
    tool.setProcessEnvironment(environment);
    // Runs the core program's disconnect command with the place's environment, so it targets the
    // same port and program-data folder as the service.
    tool.start(test::devcoreProgram("QuorvelCore"), {"admin_bgservice", "disconnect"});
    EXPECT_TRUE(tool.waitForFinished(10000));
    // Standard error is passed back only when errorText is given; the exit code is always the
    // result.
    if (errorText)
        *errorText = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    return tool.exitCode();
}

TEST(AdminBgServiceStandIn, WritesAnOwnerOnlySecretAndAdmitsOnlyCallsThatCarryIt)
{
    test::ServicePlace place;
    test::LiveService service(place);
    const QString secret = place.readSecret();
    EXPECT_GE(secret.size(), 32);
    struct stat info {};
    ASSERT_EQ(::stat(place.secretPath().toLocal8Bit().constData(), &info), 0);
    // Masking with 0777 keeps only permission bits, so the check demands read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600);

    struct Case {
        const char *name;
        std::optional<QString> header;
        bool admitted;
    };
    // For a secret starting with a, wrong becomes b plus the rest, otherwise a plus the rest, so
    // exactly one character differs; prefix sends the first 32 characters, and missing sends no
    // header.
    const Case cases[] = {
        {"right", secret, true},
        {"wrong", QString(secret).replace(0, 1, secret.startsWith('a') ? "b" : "a"), false},
        {"prefix", secret.left(32), false},
        {"missing", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CallOptions options;
        options.timeout = 5s;
        if (c.header)
            options = withSecret(*c.header);
        const QuorvelAdminBGClient admin(plain(place.port()), options);
        // A service client and a core client share the port, so the secret check covers both kinds
        // of call.
        const CoreClient core(plain(place.port()), options);
        const qcommon::Empty empty;
        const auto status = test::run(admin.status(empty));
        const auto stopped = test::run(core.stop(empty));
        EXPECT_EQ(status.has_value(), c.admitted);
        EXPECT_EQ(stopped.has_value(), c.admitted);
        // Rejected calls must fail with UNAUTHENTICATED specifically, not with some other error
        // such as a timeout.
        if (!c.admitted) {
            ASSERT_FALSE(status.has_value());
            EXPECT_EQ(status.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);
            ASSERT_FALSE(stopped.has_value());
            EXPECT_EQ(stopped.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);
        }
    }
}

TEST(AdminBgServiceStandIn, RunsTheConfigurationItIsHandedAndStopsThroughTheTool)
{
    test::ServicePlace place;
    test::LiveService service(place);
    const QuorvelAdminBGClient admin(plain(place.port()), withSecret(place.readSecret()));
    const qcommon::Empty empty;

    auto status = test::run(admin.status(empty));
    ASSERT_TRUE(status) << status.error().error_message();
    EXPECT_EQ(status->message(), "stopped");
    EXPECT_EQ(status->systemproxy(), "");

    const auto proxyOnly = startRequest(true);
    auto restarted = test::run(admin.restart(proxyOnly));
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->message(), "");
    status = test::run(admin.status(empty));
    EXPECT_EQ(status->message(), "started");
    // Proxy-only mode advertises the mixed port 2334 from serviceStartRequest as a SOCKS system
    // proxy.
    EXPECT_EQ(status->systemproxy(), "127.0.0.1:2334");
    EXPECT_TRUE(status->systemproxysocks());

    // with TUN the service wants no system proxy
    const auto tun = startRequest(false);
    ASSERT_TRUE(test::run(admin.reload(tun)));
    EXPECT_EQ(test::run(admin.status(empty))->systemproxy(), "");

    const auto broken = startRequest(false, "not a configuration");
    // An unparsable configuration still gives a successful call; the failure travels in the reply
    // message.
    restarted = test::run(admin.restart(broken));
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(restarted->message().starts_with("ERROR_PARSING_CONFIG: ")) << restarted->message();

    // The service is started again so the tool has a running core to stop; the final status shows
    // the disconnect reached it.
    ASSERT_TRUE(test::run(admin.restart(proxyOnly)));
    EXPECT_EQ(runTool(place), 0);
    EXPECT_EQ(test::run(admin.status(empty))->message(), "stopped");
}

TEST(AdminBgServiceStandIn, ToolFailsReadablyWithoutAService)
{
    test::ServicePlace place;
    QString error;
    // No service runs here, so nothing listens on the place's port, and the tool must exit with 1
    // and a readable message.
    EXPECT_EQ(runTool(place, &error), 1);
    EXPECT_TRUE(error.startsWith("the VPN service is not installed")) << error.toStdString();
}

TEST(AdminBgServiceStandIn, EndsWhenItsSecretFileGoes)
{
    test::ServicePlace place;
    test::LiveService service(place);
    ASSERT_TRUE(QFile::remove(place.secretPath()));
    // Removing the secret file alone must make the running service exit within 3 s.
    EXPECT_TRUE(service.process().waitForFinished(3000));
}

struct Ensured {
    std::vector<qcore::EnsureAdminBgServiceEvent> events;
    grpc::Status end;
};

Ensured ensure(const CoreClient &core, const qcore::EnsureAdminBgServiceRequest &request)
{
    Ensured out;
    bool done = false;
    StreamHandlers<qcore::EnsureAdminBgServiceEvent> handlers;
    handlers.onItem = [&out](qcore::EnsureAdminBgServiceEvent e) { out.events.push_back(e); };
    handlers.onDone = [&out, &done](const grpc::Status &status) {
        out.end = status;
        done = true;
    };
    CallOptions options;
    options.timeout = 20s;
    auto stream = core.ensureAdminBgService(request, std::move(handlers), options);
    // Pumps the Qt event loop in 50 ms waits until onDone sets done; only then are the events and
    // end status complete.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return out;
}

TEST(AdminBgServiceStandIn, TheCoreBringsTheServiceUpWithoutRunningWhatTheRequestNames)
{
    test::ServicePlace place;
    QTemporaryDir scratch;
    const QString marker = scratch.filePath("ran");
    const QString script = scratch.filePath("tool.sh");
    // The script only creates the marker, so the marker's existence afterwards would prove the
    // script ran.
    test::writeFile(script, QString("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto environment = place.environment();
    test::LiveEngine engine({}, environment);
    qcore::EnsureAdminBgServiceRequest request;
    request.set_configcontent(startRequest(true).configcontent());
    request.set_configname("vpn");
    // Mixed port 2335 differs from 2334, so the status check below proves this request's options
    // reached the service.
    request.set_settingsjson(test::optionsDocumentWith(2335));
    request.set_proxyonly(true);
    request.set_clipath(script.toStdString());
    request.set_owneruser("root");
    request.set_ownerpid(1);

    const auto ensured = ensure(engine.client(), request);
    ASSERT_TRUE(ensured.end.ok()) << ensured.end.error_message();
    std::vector<qcore::EnsureAdminBgServiceProgress> progress;
    for (const auto &e : ensured.events)
        progress.push_back(e.progress());
    EXPECT_EQ(progress,
              (std::vector{qcore::ENSURE_ADMIN_BG_WAITING_FOR_ELEVATION, qcore::ENSURE_ADMIN_BG_SERVICE_STARTING,
                           qcore::ENSURE_ADMIN_BG_SERVICE_CONNECTED}))
        << (ensured.events.empty() ? "" : ensured.events.back().message());
    EXPECT_EQ(ensured.events.back().serviceport(), static_cast<uint32_t>(place.port()));
    // clipath names the script, yet the marker must not exist, so the core brings the service up
    // without running the path it was given.
    EXPECT_FALSE(QFileInfo::exists(marker));

    const QuorvelAdminBGClient admin(plain(place.port()), withSecret(place.readSecret()));
    const qcommon::Empty empty;
    const auto status = test::run(admin.status(empty));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message(), "started");
    EXPECT_EQ(status->systemproxy(), "127.0.0.1:2335");

    // a second ensure finds the running service
    EXPECT_EQ(ensure(engine.client(), request).events.back().progress(), qcore::ENSURE_ADMIN_BG_SERVICE_CONNECTED);
}

TEST(AdminBgServiceStandIn, TheAdministratorPromptsAnswerIsATestSwitch)
{
    test::ServicePlace place;
    struct Case {
        const char *prompt;
        qcore::EnsureAdminBgServiceProgress last;
    };
    for (const Case c : {Case{"refuse", qcore::ENSURE_ADMIN_BG_FAILED_PERMISSION_DENIED},
                         Case{"fail", qcore::ENSURE_ADMIN_BG_FAILED_OTHER}}) {
        SCOPED_TRACE(c.prompt);
        auto environment = place.environment();
        // The prompt answer reaches the engine only through its environment, so each case starts
        // its own engine.
        environment.insert("DEVCORE_ADMIN_PROMPT", c.prompt);
        test::LiveEngine engine({}, environment);
        const auto ensured = ensure(engine.client(), qcore::EnsureAdminBgServiceRequest());
        ASSERT_FALSE(ensured.events.empty());
        EXPECT_EQ(ensured.events.back().progress(), c.last);
        // A refused or failed prompt must leave no secret file in this place.
        EXPECT_FALSE(QFileInfo::exists(place.secretPath()));
    }
}

} // namespace
} // namespace wendrake
