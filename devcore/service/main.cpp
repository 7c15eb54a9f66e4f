// The stand-in elevated background service: the shared core behind plaintext
// gRPC on 127.0.0.1, admitting only calls that carry the secret it wrote to
// control.secret. Nothing here is elevated. It ends when its secret file goes
// or is replaced, or on SIGTERM.
#include "server/admin_bg.h"
#include "server/core_server.h"
#include "server/core_state.h"

#include "adminbgservice.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

using namespace wendrake::devcore;
using namespace std::chrono_literals;

std::atomic<bool> stopRequested{false};

// Formats a failing core reply as its message type's enumerator name, a colon, and its text; every
// failure message of the admin replies uses this form.
std::string failureText(const qcore::CoreInfoResponse &reply)
{
    return qcore::MessageType_Name(reply.messagetype()) + ": " + reply.message();
}

// Only STARTED, WAITING and NO_AVAILABLE_PROXIES count as running; STOPPED, STARTING and every
// other state do not.
bool running(qcore::CoreStates state)
{
    return state == qcore::STARTED || state == qcore::WAITING || state == qcore::NO_AVAILABLE_PROXIES;
}

// Runs over the same CoreState as the core service. Each call first passes the shared admission
// check and returns its refusal unchanged. Core failures go into the reply message with an OK
// status, so only admission produces a gRPC error.
class AdminService final : public adminbgservice::QuorvelAdminBG::Service {
public:
    AdminService(CoreState &core, Admission admit) : core_(core), admit_(std::move(admit)) {}

    grpc::Status Status(grpc::ServerContext *context, const qcommon::Empty *,
                        adminbgservice::AdminBgResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        const auto state = core_.current().corestate();
        // Three words describe the state: "stopped" for STOPPED, "started" for any running state,
        // and "busy" for the rest, e.g. STARTING.
        reply->set_message(state == qcore::STOPPED ? "stopped" : running(state) ? "started" : "busy");
        // Locked so that proxyOnly_ and mixedPort_ are read as a pair while apply may be changing
        // them on another call's thread.
        std::lock_guard lock(mutex_);
        if (proxyOnly_ && running(state)) {
            reply->set_systemproxy("127.0.0.1:" + std::to_string(mixedPort_));
            reply->set_systemproxysocks(true);
        }
        return grpc::Status::OK;
    }

    // A reply message is empty on success, else it says what failed.
    grpc::Status Restart(grpc::ServerContext *context, const adminbgservice::AdminBgStartRequest *request,
                         adminbgservice::AdminBgResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // The core is stopped before the options are applied; if apply fails, the core stays
        // stopped and the reply carries the failure.
        core_.stop();
        if (auto applied = apply(*request); !applied.empty()) {
            reply->set_message(applied);
            return grpc::Status::OK;
        }
        const auto started = core_.start(startRequest(*request));
        if (started.messagetype() != qcore::EMPTY) {
            reply->set_message(failureText(started));
            return grpc::Status::OK;
        }
        // start can return while the core is still STARTING, so this polls every 20 ms for up to
        // 10 s or until the caller cancels; a core still STARTING at the deadline fails the
        // running test below.
        const auto until = std::chrono::steady_clock::now() + 10s;
        auto state = core_.current();
        while (state.corestate() == qcore::STARTING && std::chrono::steady_clock::now() < until &&
               !context->IsCancelled()) {
            std::this_thread::sleep_for(20ms);
            state = core_.current();
        }
        if (!running(state.corestate()))
            reply->set_message(state.message().empty() ? "the core did not start" : failureText(state));
        return grpc::Status::OK;
    }

    // Unlike Restart, this does not stop the core: after the options are applied, it asks the
    // running core for a hot reload with the new configuration.
    grpc::Status Reload(grpc::ServerContext *context, const adminbgservice::AdminBgStartRequest *request,
                        adminbgservice::AdminBgResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        if (auto applied = apply(*request); !applied.empty()) {
            reply->set_message(applied);
            return grpc::Status::OK;
        }
        const auto reloaded = core_.hotReload(startRequest(*request));
        if (reloaded.messagetype() != qcore::EMPTY)
            reply->set_message(failureText(reloaded));
        return grpc::Status::OK;
    }

private:
    // Options and the inbound the user's proxy should point to. Resources are
    // only counted: the stand-in reads no file named by a configuration.
    std::string apply(const adminbgservice::AdminBgStartRequest &request)
    {
        // The port defaults to 12334 and changes only when settingsjson holds an integer
        // "mixed-port"; an empty settings text, a missing key or a non-integer value leaves it at
        // the default, even if an earlier call set another port.
        int mixedPort = 12334;
        if (!request.settingsjson().empty()) {
            const auto changed = core_.changeSettings(request.settingsjson());
            if (changed.messagetype() != qcore::EMPTY)
                return failureText(changed);
            // Parsing here throws no exception: changeSettings has already accepted the text, and
            // a parse that fails gives a discarded value, which is_object rejects.
            const auto options = nlohmann::json::parse(request.settingsjson(), nullptr, false);
            if (options.is_object() && options.contains("mixed-port") && options["mixed-port"].is_number_integer())
                mixedPort = options["mixed-port"].get<int>();
        }
        core_.log(qcore::INFO, qcore::SERVICE,
                  "configuration [" + request.configname() + "] with [" + std::to_string(request.resources_size()) +
                      "] resources" + (request.proxyonly() ? ", proxy only" : ", tun"));
        // The mode and port are stored only once changeSettings has succeeded, so a failed apply
        // leaves Status showing the previous ones.
        std::lock_guard lock(mutex_);
        proxyOnly_ = request.proxyonly();
        mixedPort_ = mixedPort;
        return {};
    }

    // Only the content, the name and the memory-limit flag reach the core's start request; the
    // settings, the resources and proxyonly are handled in apply.
    static qcore::StartRequest startRequest(const adminbgservice::AdminBgStartRequest &request)
    {
        qcore::StartRequest start;
        start.set_configcontent(request.configcontent());
        start.set_configname(request.configname());
        start.set_disablememorylimit(request.disablememorylimit());
        return start;
    }

    CoreState &core_;
    Admission admit_;
    std::mutex mutex_;
    bool proxyOnly_ = false;
    int mixedPort_ = 12334;
};

} // namespace

int main(int argc, char **argv)
{
    // The secret is written before anything else; if that fails, the process exits with 1 before
    // the Qt application is created or anything listens.
    const auto secret = writeServiceSecret();
    if (!secret) {
        std::cerr << "QuorvelAdminBgService: " << secret.error() << std::endl;
        return 1;
    }
    QCoreApplication app(argc, argv); // downloads run on Qt Network
    const int port = servicePort();
    CoreState core(Faults::fromEnvironment(), false);
    // Each call is admitted against the secret this process wrote; the lambda holds its own copy
    // of it.
    const Admission admit = [secret = *secret](const grpc::ServerContext &context) {
        return admitWithSecret(context, secret);
    };
    auto coreService = makeCoreService(core, admit);
    AdminService adminService(core, admit);

    grpc::ServerBuilder builder;
    // With port reuse turned off, binding to a port another process already holds fails instead of
    // sharing it, and bound stays 0.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    int bound = 0;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &bound);
    builder.RegisterService(coreService.get());
    builder.RegisterService(&adminService);
    auto server = builder.BuildAndStart();
    // If it cannot listen, the service removes its secret file, so no secret is left behind for a
    // service that is not serving.
    if (!server || bound == 0) {
        std::cerr << "QuorvelAdminBgService: cannot listen on 127.0.0.1:" << port << std::endl;
        std::filesystem::remove(serviceSecretPath());
        return 1;
    }
    core.log(qcore::INFO, qcore::SERVICE, "VPN service serving on [127.0.0.1:" + std::to_string(port) + "]");
    // This ready line and its port are printed only after the listening port is bound.
    std::cout << "QUORVEL_ADMIN_BG_READY " << port << std::endl;

    // The handlers only set the flag; the quit happens on the Qt thread at the next timer tick, at
    // most 200 ms later.
    std::signal(SIGTERM, [](int) { stopRequested = true; });
    std::signal(SIGINT, [](int) { stopRequested = true; });
    QTimer watch;
    // Every 200 ms the secret file is read back; the loop quits on a requested stop, on a file
    // that is missing or unreadable, or on contents that differ from the secret this process
    // wrote, e.g. after another instance replaced it.
    QObject::connect(&watch, &QTimer::timeout, [expected = *secret] {
        const auto current = readServiceSecret();
        if (stopRequested || !current || *current != expected)
            QCoreApplication::quit();
    });
    watch.start(200);
    app.exec();

    // The core is shut down first; then the server gets 2 s to finish calls still in flight before
    // the rest are cancelled.
    core.shutdown();
    server->Shutdown(std::chrono::system_clock::now() + 2s);
    server->Wait();
    // The file is removed only if it still holds this process's secret, so a secret written by
    // another instance stays in place.
    if (const auto current = readServiceSecret(); current && *current == *secret)
        std::filesystem::remove(serviceSecretPath());
    return 0;
}
