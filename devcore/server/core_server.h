#pragma once

#include "server/faults.h"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace grpc {
class Server;
class ServerContext;
class Service;
class Status;
} // namespace grpc

namespace wendrake::devcore {

class CoreState;

// The client certificates the server admits, compared by their DER bytes.
class ClientCertificates {
public:
    std::expected<void, std::string> add(const std::string &pem);
    bool admits(const std::string &pem) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> der_;
};

// Decides whether a call may go on; a refusal is the call's answer.
using Admission = std::function<grpc::Status(const grpc::ServerContext &)>;

// qcore.Core over `core`, every call first passing `admit`.
std::unique_ptr<grpc::Service> makeCoreService(CoreState &core, Admission admit);

struct ServerConfig {
    std::string listen; // host:port
    bool debug = false;
    Faults faults;
    std::string folder; // where the data plane keeps v2ray's configuration
};

// qcore.Core and hello.Hello over TLS with a fresh self-signed certificate;
// every call must come with a registered client certificate.
class CoreServer {
public:
    static std::expected<std::unique_ptr<CoreServer>, std::string> start(const ServerConfig &config,
                                                                         std::shared_ptr<ClientCertificates> clients);
    ~CoreServer();

    const std::string &certificatePem() const { return certificatePem_; }
    CoreState &core() { return *core_; }
    void shutdown();

private:
    CoreServer() = default;

    std::string certificatePem_;
    std::unique_ptr<CoreState> core_;
    struct Services;
    std::unique_ptr<Services> services_;
    std::unique_ptr<grpc::Server> server_;
};

} // namespace wendrake::devcore
