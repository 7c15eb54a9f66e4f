/*
 * Runs an in-process gRPC server on loopback for protocol tests. TestServer builds either its
 * three typed services or a caller-owned RawReplyService on an OS-chosen port and stops the server
 * on destruction. Typed handlers give fixed answers, a slow call and endless streams, counting
 * cancellations in atomics the test thread reads while handlers run on server threads.
 * RawReplyService gives each call a self-deleting reactor that replays scripted raw frames.
 */
#include "test_core_server.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <thread>

namespace wendrake::test {

using namespace std::chrono_literals;

namespace {

// Sleeps up to `total`, returning early (false) when the call was cancelled.
bool waitUnlessCancelled(grpc::ServerContext *context, std::chrono::milliseconds total)
{
    const auto end = std::chrono::steady_clock::now() + total;
    // Polls in 5 ms steps; the check after the loop makes a cancellation in the last step still
    // return false.
    while (std::chrono::steady_clock::now() < end) {
        if (context->IsCancelled())
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return !context->IsCancelled();
}

} // namespace

grpc::Status TestCoreService::Start(grpc::ServerContext *context, const qcore::StartRequest *,
                                    qcore::CoreInfoResponse *reply)
{
    std::string echoed;
    // client_metadata is ordered by key, so x-a: 1 and x-b: 2 echo as "x-a=1;x-b=2"; keys without
    // the x- prefix are skipped.
    for (const auto &[k, v] : context->client_metadata()) {
        const std::string key(k.data(), k.size());
        if (key.starts_with("x-"))
            echoed += (echoed.empty() ? "" : ";") + key + "=" + std::string(v.data(), v.size());
    }
    reply->set_corestate(qcore::STARTED);
    reply->set_message(echoed);
    return grpc::Status::OK;
}

grpc::Status TestCoreService::Stop(grpc::ServerContext *, const qcommon::Empty *, qcore::CoreInfoResponse *)
{
    return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "not running");
}

grpc::Status TestCoreService::SelectOutbound(grpc::ServerContext *context, const qcore::SelectOutboundRequest *,
                                             qcommon::Response *reply)
{
    if (!waitUnlessCancelled(context, 300ms)) {
        ++cancelledCalls;
        return grpc::Status::CANCELLED;
    }
    reply->set_message("selected");
    return grpc::Status::OK;
}

grpc::Status TestCoreService::CoreInfoListener(grpc::ServerContext *, const qcommon::Empty *,
                                               grpc::ServerWriter<qcore::CoreInfoResponse> *writer)
{
    for (auto state : {qcore::STARTING, qcore::STARTED}) {
        qcore::CoreInfoResponse item;
        item.set_corestate(state);
        writer->Write(item);
    }
    return grpc::Status::OK;
}

grpc::Status TestCoreService::LogListener(grpc::ServerContext *context, const qcore::LogRequest *request,
                                          grpc::ServerWriter<qcore::LogMessage> *writer)
{
    // Stays raised while the loop runs, so tests can wait until the stream's server side has
    // ended.
    ++openLogStreams;
    for (int i = 0;; ++i) {
        qcore::LogMessage line;
        line.set_level(request->level());
        line.set_message("line " + std::to_string(i));
        // Stops on a failed write or a cancellation; only cancellations are counted, and the
        // status is OK either way.
        if (!writer->Write(line) || !waitUnlessCancelled(context, 10ms))
            break;
    }
    --openLogStreams;
    if (context->IsCancelled())
        ++cancelledCalls;
    return grpc::Status::OK;
}

grpc::Status TestCoreService::OutboundsInfo(grpc::ServerContext *context, const qcommon::Empty *,
                                            grpc::ServerWriter<qcore::OutboundGroupList> *writer)
{
    qcore::OutboundGroupList list;
    auto *group = list.add_items();
    group->set_tag("select");
    // Built once; the loop re-sends the same large message, so the send rate follows the client's
    // reads.
    for (int i = 0; i < 25000; ++i) {
        auto *o = group->add_items();
        o->set_tag("outbound number " + std::to_string(i));
        o->set_type("vless");
        o->mutable_ipinfo()->set_ip("198.51.100." + std::to_string(i % 250));
    }
    while (!context->IsCancelled() && writer->Write(list)) {
    }
    if (context->IsCancelled())
        ++cancelledCalls;
    return grpc::Status::OK;
}

grpc::Status TestHelloService::SayHello(grpc::ServerContext *, const hello::HelloRequest *request,
                                        hello::HelloResponse *reply)
{
    reply->set_message("hello " + request->name());
    return grpc::Status::OK;
}

grpc::Status TestAdminService::Status(grpc::ServerContext *, const qcommon::Empty *,
                                      adminbgservice::AdminBgResponse *reply)
{
    reply->set_message("stopped");
    reply->set_systemproxy("127.0.0.1:12334");
    return grpc::Status::OK;
}

namespace {

class RawReactor final : public grpc::ServerGenericBidiReactor {
public:
    // The request is read once and ignored; OnReadDone starts the reply whatever its outcome.
    explicit RawReactor(std::vector<std::string> frames) : m_frames(std::move(frames)) { StartRead(&m_request); }

    void OnReadDone(bool) override { next(); }
    void OnWriteDone(bool ok) override
    {
        if (ok)
            next();
        else
            Finish(grpc::Status::CANCELLED);
    }
    // The reactor owns itself: CreateReactor allocates it and it is deleted when gRPC reports the
    // call done.
    void OnDone() override { delete this; }

private:
    void next()
    {
        // An empty script finishes OK with no message; otherwise each frame goes out as one
        // message without serialization, so a frame may hold any bytes.
        if (m_index == m_frames.size()) {
            Finish(grpc::Status::OK);
            return;
        }
        grpc::Slice slice(m_frames[m_index++]);
        // A member, because the buffer must stay alive until OnWriteDone reports the write.
        m_out = grpc::ByteBuffer(&slice, 1);
        StartWrite(&m_out);
    }

    std::vector<std::string> m_frames;
    std::size_t m_index = 0;
    grpc::ByteBuffer m_request;
    grpc::ByteBuffer m_out;
};

} // namespace

grpc::ServerGenericBidiReactor *RawReplyService::CreateReactor(grpc::GenericCallbackServerContext *context)
{
    // Reactors are created on gRPC threads while the test thread calls script and calledPaths.
    std::lock_guard lock(m_mutex);
    m_paths.push_back(context->method());
    auto it = m_scripts.find(context->method());
    // Unscripted paths get one empty frame, which decodes as an all-default message; frames are
    // copied, so a later script call leaves running calls alone.
    return new RawReactor(it == m_scripts.end() ? std::vector<std::string>{std::string()} : it->second);
}

void RawReplyService::script(const std::string &path, std::vector<std::string> frames)
{
    std::lock_guard lock(m_mutex);
    m_scripts[path] = std::move(frames);
}

std::vector<std::string> RawReplyService::calledPaths() const
{
    std::lock_guard lock(m_mutex);
    return m_paths;
}

TestServer::TestServer()
{
    grpc::ServerBuilder builder;
    // Port 0 lets the OS pick a free port; BuildAndStart writes it into m_port.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    builder.RegisterService(&core);
    builder.RegisterService(&hello);
    builder.RegisterService(&admin);
    m_server = builder.BuildAndStart();
}

TestServer::TestServer(RawReplyService *raw)
{
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    // raw is not owned and must stay alive until shutdown.
    builder.RegisterCallbackGenericService(raw);
    m_server = builder.BuildAndStart();
}

TestServer::~TestServer()
{
    // Runs before the service members are destroyed.
    shutdown();
}

std::shared_ptr<grpc::Channel> TestServer::channel() const
{
    return grpc::CreateChannel(address(), grpc::InsecureChannelCredentials());
}

void TestServer::shutdown()
{
    if (m_server) {
        // Calls still running 200 ms later are cancelled, which ends the endless log and outbound
        // streams; the reset makes a second call a no-op.
        m_server->Shutdown(std::chrono::system_clock::now() + 200ms);
        m_server->Wait();
        m_server.reset();
    }
}

} // namespace wendrake::test
