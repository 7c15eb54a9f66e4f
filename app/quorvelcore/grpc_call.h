#pragma once

// Calls to the outside core over gRPC, delivered on the Qt thread.
//
//   CallResult<T>         std::expected<T, grpc::Status>
//   CallOptions           metadata + optional timeout + optional CallCancellation;
//                         per-call options are merged over a client's defaults
//                         (metadata added, same key in any case: the per-call
//                         value wins; timeout and cancellation replaced when
//                         given). Keys are sent in lower case; a key or text
//                         value that cannot be a header fails the call with
//                         INVALID_ARGUMENT instead of aborting in gRPC.
//   unary call            QCoro::Task<CallResult<Resp>>; the call is on the wire
//                         when the method returns. It resumes on the thread that
//                         made the call, which must run a Qt event loop. A failed
//                         call, an expired timeout or a reply that does not decode
//                         is the error side (status INTERNAL for the last).
//   CallCancellation      shared token: cancel() ends every call it was given to;
//                         they finish with status CANCELLED (a stream through
//                         onDone). A token cancelled beforehand fails the call at once.
//   server stream         ResponseStream<Item> handle + StreamHandlers<Item>:
//                         onItem for each item in order, then onDone exactly once
//                         (OK when the core ended the stream). Both run on the
//                         calling thread; items are decoded on gRPC's thread,
//                         big ones on the background pool, a pace apart.
//                         cancel() or destroying the handle ends the call on the
//                         wire and silences both handlers; the call finishes
//                         safely in the background.
//                         An item whose bytes are well-formed but whose content the
//                         run time refuses (a text that is not UTF-8) is logged and
//                         skipped; bytes that are not a message at all end the
//                         stream with status INTERNAL.

#include <google/protobuf/message.h>
#include <grpcpp/channel.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace grpc {
class ClientContext;
}

namespace wendrake {

template <typename T> using CallResult = std::expected<T, grpc::Status>;

namespace detail {
struct CancellationAccess;
}

class CallCancellation {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend struct detail::CancellationAccess;
    // Returns false (binding nothing) when already cancelled.
    bool bind(std::weak_ptr<grpc::ClientContext> context);

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::vector<std::weak_ptr<grpc::ClientContext>> m_contexts;
};

struct CallOptions {
    std::map<std::string, std::string> metadata = {};
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
    std::shared_ptr<CallCancellation> cancellation = nullptr;

    CallOptions mergedOver(const CallOptions &defaults) const;

    // The default argument of every client method. g++ 12 miscompiles a
    // temporary made for a default argument inside a co_await expression, so
    // the default is this static object rather than `{}`.
    static const CallOptions &none();
};

template <typename Item> struct StreamHandlers {
    std::function<void(Item)> onItem = nullptr;
    std::function<void(const grpc::Status &)> onDone = nullptr;
};

// A gRPC status carried as an exception, for callers that throw.
class GrpcError : public std::runtime_error {
public:
    explicit GrpcError(grpc::Status status);
    const grpc::Status &status() const { return m_status; }

private:
    grpc::Status m_status;
};

// The core went away: status 14 (unavailable), or status 2 (unknown) whose
// message contains "Connection is being forcefully terminated".
bool isCoreGoneError(const grpc::Status &status);
// True only for a GrpcError with such a status.
bool isCoreGoneError(const std::exception &error);
bool isCoreGoneError(const std::exception_ptr &error);

namespace detail {

// After a stream item of this size or more the next is read a pace later (`StreamCall::OnReadDone`).
inline constexpr size_t kPacedItemBytes = size_t(1) << 20;
inline constexpr std::chrono::milliseconds kBigItemPace{500};

enum class Decoded { ok, rejected, malformed };
// One stream item as it was decoded off the calling thread; `item` only when `decoded` is ok.
struct DecodedItem {
    Decoded decoded = Decoded::malformed;
    std::shared_ptr<google::protobuf::Message> item;
};
// `rejected`: valid wire structure the typed parse refused (e.g. invalid UTF-8).
Decoded decodeMessage(const std::string &bytes, google::protobuf::Message &out);
grpc::Status undecodableReply(const char *path);

class UnaryCall;
class StreamCall;

// The reply arrives decoded: a large one (a validation's whole configuration) is parsed on gRPC's
// thread, not on the event loop.
struct UnaryOutcome {
    grpc::Status status;
    std::shared_ptr<google::protobuf::Message> reply;
};

// Trivially destructible on purpose: g++ 12 may destroy a co_await operand
// twice, so the awaiting frame owns the call and the awaiter only points at it.
struct UnaryAwaiter {
    UnaryCall *call;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) noexcept;
    UnaryOutcome await_resume();
};

void cancelStream(const std::shared_ptr<StreamCall> &call);
bool isStreamActive(const std::shared_ptr<StreamCall> &call);

template <typename Resp> QCoro::Task<CallResult<Resp>> awaitReply(std::shared_ptr<UnaryCall> call, const char *path)
{
    UnaryOutcome outcome = co_await UnaryAwaiter{call.get()};
    if (!outcome.status.ok())
        co_return std::unexpected(outcome.status);
    if (!outcome.reply)
        co_return std::unexpected(undecodableReply(path));
    co_return std::move(static_cast<Resp &>(*outcome.reply));
}

} // namespace detail

template <typename Item> class ResponseStream {
public:
    ResponseStream() = default;
    explicit ResponseStream(std::shared_ptr<detail::StreamCall> call) : m_call(std::move(call)) {}
    ResponseStream(ResponseStream &&other) noexcept = default;
    ResponseStream &operator=(ResponseStream &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_call = std::move(other.m_call);
        }
        return *this;
    }
    ResponseStream(const ResponseStream &) = delete;
    ResponseStream &operator=(const ResponseStream &) = delete;
    ~ResponseStream() { cancel(); }

    // Ends the call on the wire; no handler runs afterwards. Idempotent.
    void cancel()
    {
        if (m_call)
            detail::cancelStream(m_call);
    }
    // True until onDone was delivered or the stream was cancelled.
    bool isActive() const { return m_call && detail::isStreamActive(m_call); }

private:
    std::shared_ptr<detail::StreamCall> m_call;
};

// One endpoint: a channel, its generic stub and the client's default options.
class RpcChannel {
public:
    RpcChannel(std::shared_ptr<grpc::Channel> channel, CallOptions defaults);

    const std::shared_ptr<grpc::Channel> &channel() const;
    const CallOptions &defaultOptions() const;

    template <typename Resp>
    QCoro::Task<CallResult<Resp>> unary(const char *path, const google::protobuf::Message &request,
                                        const CallOptions &options) const
    {
        return detail::awaitReply<Resp>(startUnary(path, request, options, std::make_shared<Resp>()), path);
    }

    // `make` gives the message each item is decoded into (one whose parts are kept for reuse).
    template <typename Item>
    ResponseStream<Item> serverStream(const char *path, const google::protobuf::Message &request,
                                      StreamHandlers<Item> handlers, const CallOptions &options,
                                      std::function<std::shared_ptr<Item>()> make = nullptr) const
    {
        // Off the calling thread: a group of tens of thousands of outbounds takes longer than a
        // frame to read.
        auto decode = [make = std::move(make)](const std::string &bytes) {
            std::shared_ptr<Item> item = make ? make() : std::make_shared<Item>();
            const auto decoded = detail::decodeMessage(bytes, *item);
            return detail::DecodedItem{decoded, decoded == detail::Decoded::ok ? std::move(item) : nullptr};
        };
        auto deliver = [onItem = std::move(handlers.onItem)](google::protobuf::Message &item) {
            if (onItem)
                onItem(std::move(static_cast<Item &>(item)));
        };
        return ResponseStream<Item>(
            startStream(path, request, options, std::move(decode), std::move(deliver), std::move(handlers.onDone)));
    }

private:
    // `reply` is filled on gRPC's thread.
    std::shared_ptr<detail::UnaryCall> startUnary(const char *path, const google::protobuf::Message &request,
                                                  const CallOptions &options,
                                                  std::shared_ptr<google::protobuf::Message> reply) const;
    std::shared_ptr<detail::StreamCall> startStream(const char *path, const google::protobuf::Message &request,
                                                    const CallOptions &options,
                                                    std::function<detail::DecodedItem(const std::string &)> decode,
                                                    std::function<void(google::protobuf::Message &)> deliver,
                                                    std::function<void(const grpc::Status &)> onDone) const;

    struct Shared;
    std::shared_ptr<const Shared> m_shared;
};

} // namespace wendrake
