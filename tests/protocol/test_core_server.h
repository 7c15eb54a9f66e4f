#pragma once

#include "quorvelcore/proto/adminbgservice.grpc.pb.h"
#include "quorvelcore/proto/hello.grpc.pb.h"
#include "quorvelcore/proto/qcore.grpc.pb.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/server.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wendrake::test {

// A small core on 127.0.0.1 with the generated server code: echoes, a slow
// call, a finite and an endless stream.
class TestCoreService final : public qcore::Core::Service {
public:
    // Start: STARTED, message = the x- metadata as "k=v;k=v".
    grpc::Status Start(grpc::ServerContext *context, const qcore::StartRequest *request,
                       qcore::CoreInfoResponse *reply) override;
    // Stop: fails with FAILED_PRECONDITION "not running".
    grpc::Status Stop(grpc::ServerContext *context, const qcommon::Empty *request,
                      qcore::CoreInfoResponse *reply) override;
    // SelectOutbound: answers after 300 ms unless cancelled first.
    grpc::Status SelectOutbound(grpc::ServerContext *context, const qcore::SelectOutboundRequest *request,
                                qcommon::Response *reply) override;
    // CoreInfoListener: STARTING, STARTED, then the end.
    grpc::Status CoreInfoListener(grpc::ServerContext *context, const qcommon::Empty *request,
                                  grpc::ServerWriter<qcore::CoreInfoResponse> *writer) override;
    // LogListener: a line every 10 ms until the client cancels.
    grpc::Status LogListener(grpc::ServerContext *context, const qcore::LogRequest *request,
                             grpc::ServerWriter<qcore::LogMessage> *writer) override;

    // OutboundsInfo: a selector of 25,000 outbounds (over a megabyte) again and again, as fast
    // as the client reads, until it cancels.
    grpc::Status OutboundsInfo(grpc::ServerContext *context, const qcommon::Empty *request,
                               grpc::ServerWriter<qcore::OutboundGroupList> *writer) override;

    std::atomic<int> cancelledCalls{0};
    std::atomic<int> openLogStreams{0};
};

class TestHelloService final : public hello::Hello::Service {
public:
    grpc::Status SayHello(grpc::ServerContext *, const hello::HelloRequest *request,
                          hello::HelloResponse *reply) override;
};

class TestAdminService final : public adminbgservice::QuorvelAdminBG::Service {
public:
    grpc::Status Status(grpc::ServerContext *, const qcommon::Empty *, adminbgservice::AdminBgResponse *reply) override;
};

// Answers any method with scripted raw frames (default: one empty message) and
// records the paths it was called on.
class RawReplyService final : public grpc::CallbackGenericService {
public:
    grpc::ServerGenericBidiReactor *CreateReactor(grpc::GenericCallbackServerContext *context) override;

    void script(const std::string &path, std::vector<std::string> frames);
    std::vector<std::string> calledPaths() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>> m_scripts;
    std::vector<std::string> m_paths;
};

class TestServer {
public:
    TestServer(); // typed services
    explicit TestServer(RawReplyService *raw);
    ~TestServer();

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::shared_ptr<grpc::Channel> channel() const;
    void shutdown();

    TestCoreService core;
    TestHelloService hello;
    TestAdminService admin;

private:
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

} // namespace wendrake::test
