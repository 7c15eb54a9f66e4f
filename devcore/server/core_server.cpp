/*
 * Serves the core's gRPC API over TLS and admits only clients whose certificate is registered.
 * CoreServer::start first tries to bind the listen address, so a taken port gets a clear error. It
 * then makes a self-signed server identity, builds CoreState and the services, and installs
 * ClientCertificateCheck, which looks up each caller's certificate in the shared
 * ClientCertificates. CoreService checks each call with its Admission and then passes it on to
 * CoreState. Streaming calls give CoreState a predicate that stays true until the client cancels,
 * plus a callback that writes one item. Environment variables and fault flags shape several
 * replies.
 */
#include "server/core_server.h"

#include "server/admin_bg.h"
#include "server/core_state.h"
#include "server/fetch_url.h"
#include "tls/tls.h"

#include "hello.grpc.pb.h"
#include "qcore.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/security/auth_metadata_processor.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace wendrake::devcore {
namespace {

using grpc::ServerContext;
using grpc::Status;

// Refuses every call whose TLS peer certificate was not registered.
class ClientCertificateCheck : public grpc::AuthMetadataProcessor {
public:
    // The certificate set is shared with whoever registers certificates, so a certificate added
    // after start is admitted from the next call on.
    explicit ClientCertificateCheck(std::shared_ptr<ClientCertificates> clients) : clients_(std::move(clients)) {}

    // Returning false makes gRPC run Process in the call's own thread. The work is one certificate
    // conversion and one set lookup under a mutex.
    bool IsBlocking() const override { return false; }

    Status Process(const InputMetadata &, grpc::AuthContext *context, OutputMetadata *, OutputMetadata *) override
    {
        // TLS asks for a client certificate without verifying it (see start), so this lookup
        // decides admission. Only the first PEM value is checked.
        const auto certificates = context->FindPropertyValues(GRPC_X509_PEM_CERT_PROPERTY_NAME);
        if (certificates.empty())
            return Status(grpc::StatusCode::UNAUTHENTICATED, "a client certificate is required");
        if (!clients_->admits(std::string(certificates.front().data(), certificates.front().size())))
            return Status(grpc::StatusCode::UNAUTHENTICATED, "the client certificate is not registered");
        return Status::OK;
    }

private:
    std::shared_ptr<ClientCertificates> clients_;
};

// gRPC would report a taken port only as a failed start; this names it.
std::expected<void, std::string> checkListenAddress(const std::string &listen)
{
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon + 1 == listen.size())
        return std::unexpected("invalid listen address " + listen);
    std::string host = listen.substr(0, colon);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // With AI_PASSIVE, an empty host resolves to the wildcard address. Only the first resolved
    // address is probed.
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), listen.substr(colon + 1).c_str(), &hints, &found) != 0 || !found)
        return std::unexpected("invalid listen address " + listen);
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR keeps sockets left in TIME_WAIT from counting as taken. The socket is closed
    // right after the bind, so the port stays free for gRPC.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int rc = bind(fd, found->ai_addr, found->ai_addrlen);
    // errno is saved at once, because close and freeaddrinfo may overwrite it.
    const int error = errno;
    close(fd);
    freeaddrinfo(found);
    if (rc != 0)
        return std::unexpected("listen tcp " + listen + ": bind: " +
                               (error == EADDRINUSE ? std::string("address already in use") : std::strerror(error)));
    return {};
}

// Returns the first IPv4 address of an interface that is up and not loopback, in getifaddrs order.
// It returns an empty string when there is none or the list cannot be read.
std::string lanAddress()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string found;
    for (ifaddrs *i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) ||
            !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, text, sizeof text);
        found = text;
    }
    freeifaddrs(list);
    return found;
}

// Builds a FAILED reply. It goes out with gRPC status OK, so the client reads the failure from the
// reply body.
qcommon::Response failed(const std::string &message)
{
    qcommon::Response out;
    out.set_code(qcommon::FAILED);
    out.set_message(message);
    return out;
}

// Replies "hello <name>". It has no Admission step, so the certificate check is its only gate.
class HelloService final : public hello::Hello::Service {
    Status SayHello(ServerContext *, const hello::HelloRequest *request, hello::HelloResponse *reply) override
    {
        reply->set_message("hello " + request->name());
        return Status::OK;
    }
};

// Each method runs admit_ first and returns its refusal unchanged. Otherwise the method fills the
// reply from CoreState and returns OK, so failures travel inside the reply, not in the gRPC
// status.
class CoreService final : public qcore::Core::Service {
public:
    CoreService(CoreState &core, Admission admit) : core_(core), admit_(std::move(admit)) {}

    Status Start(ServerContext *context, const qcore::StartRequest *request, qcore::CoreInfoResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.start(*request);
        return Status::OK;
    }
    Status Stop(ServerContext *context, const qcommon::Empty *, qcore::CoreInfoResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.stop();
        return Status::OK;
    }
    Status HotReload(ServerContext *context, const qcore::StartRequest *request,
                     qcore::CoreInfoResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.hotReload(*request);
        return Status::OK;
    }
    Status ChangeQuorvelSettings(ServerContext *context, const qcore::ChangeQuorvelSettingsRequest *request,
                                 qcore::CoreInfoResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.changeSettings(request->quorvelsettingsjson());
        return Status::OK;
    }
    Status CoreInfoListener(ServerContext *context, const qcommon::Empty *,
                            grpc::ServerWriter<qcore::CoreInfoResponse> *writer) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // With the stateStreamDrops fault on, the writer refuses the second item. The first item
        // is written and counted (written becomes 1), the next returns false, followStates stops,
        // and the call ends with UNAVAILABLE.
        const bool drops = core_.faults().stateStreamDrops;
        int written = 0;
        core_.followStates([context] { return !context->IsCancelled(); },
                           [writer, drops, &written](const auto &item) {
                               if (drops && written == 1)
                                   return false;
                               ++written;
                               return writer->Write(item);
                           });
        // A client that cancels after the first item also leaves written at 1, so with the fault
        // on that case reports UNAVAILABLE as well.
        if (drops && written == 1)
            return Status(grpc::StatusCode::UNAVAILABLE, "the state stream broke off (fault switch)");
        return Status::OK;
    }
    Status OutboundsInfo(ServerContext *context, const qcommon::Empty *,
                         grpc::ServerWriter<qcore::OutboundGroupList> *writer) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // The boolean passed to followGroups is the only difference from MainOutboundsInfo, which
        // passes true.
        core_.followGroups(
            false, [context] { return !context->IsCancelled(); },
            [writer](const auto &item) { return writer->Write(item); });
        return Status::OK;
    }
    Status MainOutboundsInfo(ServerContext *context, const qcommon::Empty *,
                             grpc::ServerWriter<qcore::OutboundGroupList> *writer) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        core_.followGroups(
            true, [context] { return !context->IsCancelled(); },
            [writer](const auto &item) { return writer->Write(item); });
        return Status::OK;
    }
    Status GetSystemInfo(ServerContext *context, const qcommon::Empty *, qcore::SystemInfo *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.systemInfo();
        return Status::OK;
    }
    Status GetSystemInfoStream(ServerContext *context, const qcommon::Empty *,
                               grpc::ServerWriter<qcore::SystemInfo> *writer) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        core_.followSystemInfo([context] { return !context->IsCancelled(); },
                               [writer](const auto &item) { return writer->Write(item); });
        return Status::OK;
    }
    Status LogListener(ServerContext *context, const qcore::LogRequest *request,
                       grpc::ServerWriter<qcore::LogMessage> *writer) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // The requested level is passed to followLogs unchanged.
        core_.followLogs(
            request->level(), [context] { return !context->IsCancelled(); },
            [writer](const auto &item) { return writer->Write(item); });
        return Status::OK;
    }
    Status Parse(ServerContext *context, const qcore::ParseRequest *request, qcore::ParseResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.parse(*request);
        return Status::OK;
    }
    Status SelectOutbound(ServerContext *context, const qcore::SelectOutboundRequest *request,
                          qcommon::Response *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.selectOutbound(request->grouptag(), request->outboundtag());
        return Status::OK;
    }
    Status UrlTest(ServerContext *context, const qcore::UrlTestRequest *request, qcommon::Response *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.urlTest(*request);
        return Status::OK;
    }
    Status UploadTest(ServerContext *context, const qcore::SpeedTestRequest *request, qcommon::Response *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.speedTest(*request, false);
        return Status::OK;
    }
    Status DownloadTest(ServerContext *context, const qcore::SpeedTestRequest *request,
                        qcommon::Response *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.speedTest(*request, true);
        return Status::OK;
    }
    Status ClearSpeedTests(ServerContext *context, const qcommon::Empty *, qcommon::Response *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.clearSpeedTests();
        return Status::OK;
    }
    // Only pretends: the state goes to DEVCORE_SYSTEM_PROXY_FILE, when set, for tests to read.
    Status SetSystemProxyEnabled(ServerContext *context, const qcore::SetSystemProxyEnabledRequest *request,
                                 qcommon::Response *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // The proxyRefused fault blocks only turning the proxy on; turning it off still goes
        // through.
        if (request->isenabled() && core_.faults().proxyRefused) {
            *reply = failed("the system proxy could not be set (fault switch)");
            return Status::OK;
        }
        if (const char *path = std::getenv("DEVCORE_SYSTEM_PROXY_FILE"); path && *path) {
            std::ofstream out(path, std::ios::trunc);
            out << (request->isenabled() ? "on " + request->address() + (request->supportsocks() ? " socks" : "")
                                         : std::string("off"));
        }
        core_.log(qcore::INFO, qcore::SERVICE,
                  request->isenabled() ? "system proxy set [" + request->address() + "]" : "system proxy off");
        return Status::OK;
    }
    Status StartDeepSearch(ServerContext *context, const qcore::DeepSearchRequest *request,
                           qcommon::Response *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = core_.startDeepSearch(request->tag());
        return Status::OK;
    }
    Status GetLANIP(ServerContext *context, const qcommon::Empty *, qcore::LANIPResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // DEVCORE_LAN_IP, read at each call, stands in for the machine's address: a text to
        // answer as it is, "none" for no address, "hang" for no answer at all.
        const char *given = std::getenv("DEVCORE_LAN_IP");
        const std::string choice = given ? given : "";
        if (choice == "hang") {
            // Checks for cancellation every 20 ms for at most 120000 ms (two minutes), then
            // answers DEADLINE_EXCEEDED.
            for (int waited = 0; waited < 120000 && !context->IsCancelled(); waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return Status(grpc::StatusCode::DEADLINE_EXCEEDED, "no answer");
        }
        // A variable set to an empty value is returned as that empty text, so it ends in
        // NOT_FOUND, just like "none". Only an unset variable asks the interfaces through
        // lanAddress.
        const std::string address = choice == "none" ? std::string() : given ? choice : lanAddress();
        if (address.empty())
            return Status(grpc::StatusCode::NOT_FOUND, "no local network address");
        reply->set_ip(address);
        return Status::OK;
    }
    Status IsAdmin(ServerContext *context, const qcommon::Empty *, qcore::IsAdminResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // Needs effective uid 0, and also the notAdmin fault to be off.
        reply->set_isadmin(geteuid() == 0 && !core_.faults().notAdmin);
        return Status::OK;
    }
    Status NeedAdminBgService(ServerContext *context, const qcore::NeedAdminBgServiceRequest *,
                              qcore::NeedAdminBgServiceResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        reply->set_decision(qcore::ADMIN_BG_SERVICE_NO); // it runs no TUN, so nothing needs rights
        return Status::OK;
    }
    Status EnsureAdminBgService(ServerContext *context, const qcore::EnsureAdminBgServiceRequest *request,
                                grpc::ServerWriter<qcore::EnsureAdminBgServiceEvent> *writer) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        // The cancellation predicate and the writer are passed on, so ensureAdminBgService streams
        // its progress events straight to the client.
        ensureAdminBgService(
            *request, [context] { return !context->IsCancelled(); },
            [writer](const auto &event) { return writer->Write(event); });
        return Status::OK;
    }
    Status ListCrashReports(ServerContext *context, const qcommon::Empty *, qcore::CrashReportList *) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        return Status::OK; // the stand-in writes no crash reports
    }
    Status FetchUrl(ServerContext *context, const qcore::FetchUrlRequest *request,
                    qcore::FetchUrlResponse *reply) override
    {
        if (auto refused = admit_(*context); !refused.ok())
            return refused;
        *reply = fetchUrl(*request);
        return Status::OK;
    }

private:
    // Only a reference is held, so the CoreState must outlive the service. In CoreServer both are
    // owned together, and the CoreState is created first.
    CoreState &core_;
    Admission admit_;
};

} // namespace

// The PEM is converted to DER before storing. Two PEM texts of the same certificate, differing
// only in line breaks, therefore match. Adding the same certificate twice keeps one copy. A PEM
// that fails to convert stores nothing and returns the conversion error.
std::expected<void, std::string> ClientCertificates::add(const std::string &pem)
{
    auto der = certificateDer(pem);
    if (!der)
        return std::unexpected(der.error());
    std::lock_guard lock(mutex_);
    der_.insert(std::move(*der));
    return {};
}

// A PEM that cannot be converted is never admitted. The conversion runs outside the lock, so only
// the lookup is serialised.
bool ClientCertificates::admits(const std::string &pem) const
{
    const auto der = certificateDer(pem);
    std::lock_guard lock(mutex_);
    return der && der_.contains(*der);
}

// Lets another host serve CoreService with its own Admission rule instead of the certificate check
// used here.
std::unique_ptr<grpc::Service> makeCoreService(CoreState &core, Admission admit)
{
    return std::make_unique<CoreService>(core, std::move(admit));
}

// CoreServer's own CoreService admits every call, because ClientCertificateCheck has already
// checked the connection.
struct CoreServer::Services {
    explicit Services(CoreState &core) : core(core, [](const ServerContext &) { return Status::OK; }) {}
    HelloService hello;
    CoreService core;
};

std::expected<std::unique_ptr<CoreServer>, std::string> CoreServer::start(const ServerConfig &config,
                                                                          std::shared_ptr<ClientCertificates> clients)
{
    // The address is checked before any identity or state is created, so a taken port fails early
    // with the bind error.
    if (auto free = checkListenAddress(config.listen); !free)
        return std::unexpected(free.error());
    auto identity = makeSelfSigned("localhost", CertificateUse::server);
    if (!identity)
        return std::unexpected(identity.error());

    std::unique_ptr<CoreServer> server(new CoreServer);
    server->certificatePem_ = identity->certificatePem;
    // CoreState is built before Services, because CoreService keeps a reference to it.
    server->core_ = std::make_unique<CoreState>(config.faults, config.debug, config.folder);
    server->services_ = std::make_unique<Services>(*server->core_);

    // The server demands a client certificate but leaves trust to ClientCertificateCheck, so
    // self-signed client certificates registered in ClientCertificates are enough.
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_BUT_DONT_VERIFY);
    tls.pem_key_cert_pairs.push_back({identity->privateKeyPem, identity->certificatePem});
    auto credentials = grpc::SslServerCredentials(tls);
    credentials->SetAuthMetadataProcessor(std::make_shared<ClientCertificateCheck>(std::move(clients)));

    grpc::ServerBuilder builder;
    // a second core on the same port must fail, not share it
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // The port stays 0 when the address cannot be bound, so a server that starts without listening
    // is still reported as a failure.
    int port = 0;
    builder.AddListeningPort(config.listen, credentials, &port);
    builder.RegisterService(&server->services_->hello);
    builder.RegisterService(&server->services_->core);
    server->server_ = builder.BuildAndStart();
    // When this fails, the partly built server is destroyed. Its destructor's shutdown returns at
    // once, because server_ is empty.
    if (!server->server_ || port == 0)
        return std::unexpected("cannot listen on " + config.listen);
    server->core_->log(qcore::INFO, qcore::SERVICE, "serving on [" + config.listen + "]");
    return server;
}

// The core is shut down before gRPC. gRPC then gets two seconds to finish running calls before
// cancelling them, and Wait blocks until every handler has returned. Resetting server_ turns later
// calls, including the one from the destructor, into no-ops.
void CoreServer::shutdown()
{
    if (!server_)
        return;
    core_->shutdown();
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    server_->Wait();
    server_.reset();
}

CoreServer::~CoreServer()
{
    shutdown();
}

} // namespace wendrake::devcore
