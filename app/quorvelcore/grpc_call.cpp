#include "quorvelcore/grpc_call.h"

#include "core/logger/logger.h"
#include "core/utils/free_off_loop.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>
#include <grpc/grpc.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/client_callback.h>

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <climits>

namespace wendrake {

namespace {

Logger &log()
{
    return infraLogger(QStringLiteral("GrpcCall"));
}

// Results are posted here, on the thread that made the call. One per thread,
// never deleted, so a late completion never posts to a dead object.
QObject *callSink()
{
    thread_local QObject *sink = nullptr;
    if (!sink)
        sink = new QObject();
    return sink;
}

template <typename F> void post(QObject *sink, F &&f)
{
    QMetaObject::invokeMethod(sink, std::forward<F>(f), Qt::QueuedConnection);
}

// Into `out`, whose room is kept: a stream's items are read into the same string, so a big item
// after a big item needs no new memory (a fresh one faulted in every page of every item).
void readBytes(const grpc::ByteBuffer &buffer, std::string &out)
{
    out.clear();
    std::vector<grpc::Slice> slices;
    if (!buffer.Valid() || !buffer.Dump(&slices).ok())
        return;
    size_t size = 0;
    for (const auto &s : slices)
        size += s.size();
    out.reserve(size);
    for (const auto &s : slices)
        out.append(reinterpret_cast<const char *>(s.begin()), s.size());
}

std::string bytesOf(const grpc::ByteBuffer &buffer)
{
    std::string out;
    readBytes(buffer, out);
    return out;
}

grpc::ByteBuffer bufferOf(const google::protobuf::Message &message)
{
    grpc::Slice slice(message.SerializeAsString());
    return grpc::ByteBuffer(&slice, 1);
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool validKey(const std::string &key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

bool validTextValue(const std::string &value)
{
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// gRPC aborts the process on a header it cannot send, so bad metadata fails the
// call instead. Keys go in lower case (headers ignore case).
std::expected<std::map<std::string, std::string>, grpc::Status>
sendableMetadata(const std::map<std::string, std::string> &metadata)
{
    std::map<std::string, std::string> out;
    for (const auto &[key, value] : metadata) {
        const std::string lower = lowerCase(key);
        const bool binary = lower.size() > 4 && lower.ends_with("-bin");
        // The value may be a secret: the message names the key only.
        if (!validKey(lower) || (!binary && !validTextValue(value)))
            return std::unexpected(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                                                "call metadata [" + lower + "] cannot be sent as a header"));
        out[lower] = value;
    }
    return out;
}

const grpc::Status &cancelledBeforeStart()
{
    static const grpc::Status status(grpc::StatusCode::CANCELLED, "the call was cancelled before it started");
    return status;
}

} // namespace

namespace detail {
struct CancellationAccess {
    static bool bind(CallCancellation &c, std::weak_ptr<grpc::ClientContext> context)
    {
        return c.bind(std::move(context));
    }
};
} // namespace detail

// ---- options and errors ----

void CallCancellation::cancel()
{
    std::vector<std::weak_ptr<grpc::ClientContext>> contexts;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        contexts.swap(m_contexts);
    }
    for (auto &weak : contexts)
        if (auto context = weak.lock())
            context->TryCancel();
}

bool CallCancellation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool CallCancellation::bind(std::weak_ptr<grpc::ClientContext> context)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    std::erase_if(m_contexts, [](const auto &w) { return w.expired(); });
    m_contexts.push_back(std::move(context));
    return true;
}

CallOptions CallOptions::mergedOver(const CallOptions &defaults) const
{
    CallOptions merged = defaults;
    merged.metadata.clear();
    for (const auto *side : {&defaults.metadata, &metadata})
        for (const auto &[key, value] : *side)
            merged.metadata[lowerCase(key)] = value;
    if (timeout)
        merged.timeout = timeout;
    if (cancellation)
        merged.cancellation = cancellation;
    return merged;
}

const CallOptions &CallOptions::none()
{
    static const CallOptions options;
    return options;
}

GrpcError::GrpcError(grpc::Status status)
    : std::runtime_error("gRPC error [" + std::to_string(static_cast<int>(status.error_code())) +
                         "]: " + status.error_message()),
      m_status(std::move(status))
{
}

bool isCoreGoneError(const grpc::Status &status)
{
    if (status.error_code() == grpc::StatusCode::UNAVAILABLE)
        return true;
    return status.error_code() == grpc::StatusCode::UNKNOWN &&
           status.error_message().find("Connection is being forcefully terminated") != std::string::npos;
}

bool isCoreGoneError(const std::exception &error)
{
    const auto *grpcError = dynamic_cast<const GrpcError *>(&error);
    return grpcError && isCoreGoneError(grpcError->status());
}

bool isCoreGoneError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isCoreGoneError(e);
    } catch (...) {
        return false;
    }
}

// ---- decoding ----

namespace {

// Whether the bytes are a sequence of well-formed fields at the top level.
bool wellFramed(const std::string &bytes)
{
    using google::protobuf::internal::WireFormatLite;
    if (bytes.size() > INT_MAX)
        return false;
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    while (!input.ExpectAtEnd()) {
        const std::uint32_t tag = input.ReadTag();
        if (tag == 0 || WireFormatLite::GetTagFieldNumber(tag) == 0 || !WireFormatLite::SkipField(&input, tag))
            return false;
    }
    return true;
}

} // namespace

namespace detail {

Decoded decodeMessage(const std::string &bytes, google::protobuf::Message &out)
{
    if (bytes.size() <= INT_MAX && out.ParseFromString(bytes))
        return Decoded::ok;
    out.Clear();
    return wellFramed(bytes) ? Decoded::rejected : Decoded::malformed;
}

grpc::Status undecodableReply(const char *path)
{
    return grpc::Status(grpc::StatusCode::INTERNAL, std::string("the reply of ") + path + " does not decode");
}

// ---- unary calls ----

class UnaryCall {
public:
    grpc::ClientContext context;
    grpc::ByteBuffer request;
    grpc::ByteBuffer response;
    QObject *sink = callSink();

    // Qt thread only.
    bool done = false;
    std::coroutine_handle<> waiter;
    UnaryOutcome outcome;

    void finish(grpc::Status status, std::shared_ptr<google::protobuf::Message> reply)
    {
        done = true;
        outcome = UnaryOutcome{std::move(status), std::move(reply)};
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

bool UnaryAwaiter::await_ready() const noexcept
{
    return call->done;
}

void UnaryAwaiter::await_suspend(std::coroutine_handle<> h) noexcept
{
    call->waiter = h;
}

UnaryOutcome UnaryAwaiter::await_resume()
{
    return std::move(call->outcome);
}

// ---- server streams ----

class StreamCall : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>,
                   public std::enable_shared_from_this<StreamCall> {
public:
    struct Handlers {
        std::function<void(google::protobuf::Message &)> deliver;
        std::function<void(const grpc::Status &)> onDone;
    };

    StreamCall(const char *path, std::function<DecodedItem(const std::string &)> decode)
        : path(path), decode(std::move(decode))
    {
    }

    const char *path;
    // gRPC's thread; set before the call starts.
    const std::function<DecodedItem(const std::string &)> decode;
    grpc::ClientContext context;
    grpc::ByteBuffer request;
    grpc::ByteBuffer readBuffer;
    // The reading thread's (gRPC's or the background pool's, one item at a time): the last
    // item's bytes, kept for the room.
    std::string readBytesKept;
    QObject *sink = callSink();
    // The reactor must outlive gRPC's last callback; this reference ends in OnDone.
    std::shared_ptr<StreamCall> self;

    // Qt thread only; null once the end was delivered or the stream cancelled.
    std::shared_ptr<Handlers> handlers;

    void OnReadDone(bool ok) override
    {
        if (!ok)
            return; // OnDone follows with the status
        if (readBuffer.Length() < detail::kPacedItemBytes) {
            take(readBuffer);
            readBuffer.Clear();
            StartRead(&readBuffer);
            return;
        }
        // A big item (a whole group of tens of thousands of outbounds) is decoded on the
        // background pool, which gives way to the window; gRPC's threads, which carry every
        // reply, stay as they are. It costs the program a good part of a processor to read, sort
        // and show, so the next item is read a pace later, and a core that sends faster waits on
        // the stream meanwhile. The hold keeps the call from ending before that read starts.
        AddHold();
        auto item = std::make_shared<grpc::ByteBuffer>();
        item->Swap(&readBuffer);
        (void)inBackground([me = shared_from_this(), item] {
            me->take(*item);
            post(me->sink, [me] {
                QTimer::singleShot(detail::kBigItemPace, me->sink, [me] {
                    me->StartRead(&me->readBuffer);
                    me->RemoveHold();
                });
            });
        });
    }

    // Decodes an item and posts it to the calling thread; one item at a time.
    void take(const grpc::ByteBuffer &buffer)
    {
        readBytes(buffer, readBytesKept);
        const size_t size = readBytesKept.size();
        post(sink, [me = shared_from_this(), item = decode(readBytesKept), size] { me->deliverItem(item, size); });
    }

    void OnDone(const grpc::Status &status) override
    {
        post(sink, [me = shared_from_this(), status] { me->deliverDone(status); });
        self.reset();
    }

    void deliverItem(const DecodedItem &item, size_t size)
    {
        const auto h = handlers; // survives a cancel() from inside the handler
        if (!h)
            return;
        switch (item.decoded) {
        case Decoded::ok:
            if (h->deliver)
                h->deliver(*item.item);
            break;
        case Decoded::rejected:
            log().warning(QStringLiteral("skipped a stream item the run time refused [%1] [%2 bytes]")
                              .arg(QString::fromLatin1(path))
                              .arg(size));
            break;
        case Decoded::malformed:
            log().warning(QStringLiteral("stream item does not decode, ending the stream [%1]").arg(path));
            context.TryCancel();
            deliverDone(
                grpc::Status(grpc::StatusCode::INTERNAL, std::string("an item of ") + path + " does not decode"));
            break;
        }
    }

    void deliverDone(const grpc::Status &status)
    {
        const auto h = std::exchange(handlers, nullptr);
        if (h && h->onDone)
            h->onDone(status);
    }

    void cancel()
    {
        if (!handlers)
            return;
        handlers.reset();
        context.TryCancel();
    }
};

void cancelStream(const std::shared_ptr<StreamCall> &call)
{
    call->cancel();
}

bool isStreamActive(const std::shared_ptr<StreamCall> &call)
{
    return call->handlers != nullptr;
}

} // namespace detail

// ---- channel ----

struct RpcChannel::Shared {
    std::shared_ptr<grpc::Channel> channel;
    CallOptions defaults;
    std::unique_ptr<grpc::GenericStub> stub;
};

namespace {

std::optional<grpc::Status> prepareContext(grpc::ClientContext &context, const CallOptions &options,
                                           std::weak_ptr<grpc::ClientContext> binding)
{
    auto metadata = sendableMetadata(options.metadata);
    if (!metadata)
        return metadata.error();
    for (const auto &[key, value] : *metadata)
        context.AddMetadata(key, value);
    if (options.timeout)
        context.set_deadline(std::chrono::system_clock::now() + *options.timeout);
    if (options.cancellation && !detail::CancellationAccess::bind(*options.cancellation, std::move(binding)))
        return cancelledBeforeStart();
    return std::nullopt;
}

void holdCallbackQueue()
{
    struct Probe {
        grpc::ClientContext context;
        grpc::ByteBuffer request;
        grpc::ByteBuffer response;
    };
    auto *channel = new std::shared_ptr<grpc::Channel>(
        grpc::CreateChannel("127.0.0.1:9", grpc::InsecureChannelCredentials()));
    auto *stub = new grpc::GenericStub(*channel);
    auto *probe = new Probe;
    grpc::Slice empty("");
    probe->request = grpc::ByteBuffer(&empty, 1);
    probe->context.set_deadline(std::chrono::system_clock::now());
    stub->UnaryCall(&probe->context, "/keep.Queue/Open", grpc::StubOptions(), &probe->request, &probe->response,
                    [probe](grpc::Status) { delete probe; });
}

} // namespace

RpcChannel::RpcChannel(std::shared_ptr<grpc::Channel> channel, CallOptions defaults)
{
    // gRPC 1.51 aborts in its callback queue's thread when the library shuts
    // down with the last channel and starts again with the next; one
    // reference held for the process keeps it up. The same holds for the
    // shared queue of callback calls: it goes with the last channel that made
    // one, so a channel kept for the process makes one call and stays.
    static const bool kept = (grpc_init(), holdCallbackQueue(), true);
    (void)kept;
    auto shared = std::make_shared<Shared>();
    shared->stub = std::make_unique<grpc::GenericStub>(channel);
    shared->channel = std::move(channel);
    shared->defaults = std::move(defaults);
    m_shared = std::move(shared);
}

const std::shared_ptr<grpc::Channel> &RpcChannel::channel() const
{
    return m_shared->channel;
}

const CallOptions &RpcChannel::defaultOptions() const
{
    return m_shared->defaults;
}

std::shared_ptr<detail::UnaryCall> RpcChannel::startUnary(const char *path, const google::protobuf::Message &request,
                                                          const CallOptions &options,
                                                          std::shared_ptr<google::protobuf::Message> reply) const
{
    auto call = std::make_shared<detail::UnaryCall>();
    const std::shared_ptr<grpc::ClientContext> context(call, &call->context);
    if (auto failed = prepareContext(call->context, options.mergedOver(m_shared->defaults), context)) {
        call->finish(*failed, {});
        return call;
    }
    call->request = bufferOf(request);
    m_shared->stub->UnaryCall(
        &call->context, path, grpc::StubOptions(), &call->request, &call->response,
        [call, path, reply = std::move(reply)](grpc::Status status) mutable {
            // An OK end without a message is a reply cut short.
            if (status.ok() && !call->response.Valid())
                status = grpc::Status(grpc::StatusCode::INTERNAL, std::string("no reply came for ") + path);
            // Decoded here, on gRPC's thread: a validation's answer carries a whole configuration.
            if (!status.ok() || detail::decodeMessage(bytesOf(call->response), *reply) != detail::Decoded::ok)
                reply.reset();
            post(call->sink, [call, status = std::move(status), reply = std::move(reply)]() mutable {
                call->finish(std::move(status), std::move(reply));
            });
        });
    return call;
}

std::shared_ptr<detail::StreamCall> RpcChannel::startStream(const char *path, const google::protobuf::Message &request,
                                                            const CallOptions &options,
                                                            std::function<detail::DecodedItem(const std::string &)> decode,
                                                            std::function<void(google::protobuf::Message &)> deliver,
                                                            std::function<void(const grpc::Status &)> onDone) const
{
    auto call = std::make_shared<detail::StreamCall>(path, std::move(decode));
    call->handlers = std::make_shared<detail::StreamCall::Handlers>(
        detail::StreamCall::Handlers{std::move(deliver), std::move(onDone)});
    const std::shared_ptr<grpc::ClientContext> context(call, &call->context);
    if (auto failed = prepareContext(call->context, options.mergedOver(m_shared->defaults), context)) {
        // Delivered later, so the caller holds its handle before onDone runs.
        post(call->sink, [call, status = *failed] { call->deliverDone(status); });
        return call;
    }
    call->request = bufferOf(request);
    call->self = call;
    m_shared->stub->PrepareBidiStreamingCall(&call->context, path, grpc::StubOptions(), call.get());
    call->StartWriteLast(&call->request, grpc::WriteOptions());
    call->StartRead(&call->readBuffer);
    call->StartCall();
    return call;
}

} // namespace wendrake
