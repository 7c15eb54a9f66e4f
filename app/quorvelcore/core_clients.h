/*
 * Declares thin typed front ends for the core's RPC services, each wrapping one RpcChannel member
 * that holds the channel and default options. Every call takes its request by const reference plus
 * an optional per-call CallOptions that defaults to CallOptions::none(). The matching source file
 * maps each method to its fixed method path.
 */
#pragma once

// Clients of the core's three gRPC services. Each is made from a channel and
// optional default call options and is cheap to copy (copies share the
// channel). Unary methods return QCoro::Task<CallResult<Reply>>; stream
// methods take StreamHandlers and return the ResponseStream handle that keeps
// the call open. See grpc_call.h for threading, cancellation and errors.
//
//   CoreClient core(channel);
//   auto reply = co_await core.start(request);             // CallResult<CoreInfoResponse>
//   auto stats = core.getSystemInfoStream({}, {.onItem = ..., .onDone = ...});
//   stats.cancel();                                         // or let the handle go

#include "quorvelcore/grpc_call.h"
#include "quorvelcore/proto/adminbgservice.pb.h"
#include "quorvelcore/proto/hello.pb.h"
#include "quorvelcore/proto/qcommon.pb.h"
#include "quorvelcore/proto/qcore.pb.h"

namespace wendrake {

// co_await on a Reply yields a CallResult<T>. Callers test it with operator bool, read the message
// through -> or *, and take error() when it failed.
template <typename T> using Reply = QCoro::Task<CallResult<T>>;

// qcore.Core
class CoreClient {
public:
    // explicit, so a bare channel pointer never turns into a client implicitly. Omitted defaults
    // become a value-initialised CallOptions.
    explicit CoreClient(std::shared_ptr<grpc::Channel> channel, CallOptions defaults = {});

    // The reference points into m_rpc, so it stays valid only while this client object lives.
    const std::shared_ptr<grpc::Channel> &channel() const { return m_rpc.channel(); }
    // Returns what RpcChannel reports as its defaults.
    const CallOptions &defaultOptions() const { return m_rpc.defaultOptions(); }

    // options defaults to CallOptions::none(), not to the constructor's defaults. startOnceStopped
    // passes its own CallOptions with a timeout instead.
    Reply<qcore::CoreInfoResponse> start(const qcore::StartRequest &request,
                                         const CallOptions &options = CallOptions::none()) const;
    // The call stays open only while the returned handle is held. startAndConfirm keeps it in a
    // local and cancels it on each way out.
    ResponseStream<qcore::CoreInfoResponse> coreInfoListener(const qcommon::Empty &request,
                                                             StreamHandlers<qcore::CoreInfoResponse> handlers,
                                                             const CallOptions &options = CallOptions::none()) const;
    // Same request and reply types as mainOutboundsInfo; only outboundsInfo's definition passes a
    // decode hook.
    ResponseStream<qcore::OutboundGroupList> outboundsInfo(const qcommon::Empty &request,
                                                           StreamHandlers<qcore::OutboundGroupList> handlers,
                                                           const CallOptions &options = CallOptions::none()) const;
    ResponseStream<qcore::OutboundGroupList> mainOutboundsInfo(const qcommon::Empty &request,
                                                               StreamHandlers<qcore::OutboundGroupList> handlers,
                                                               const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::SystemInfo> getSystemInfo(const qcommon::Empty &request,
                                           const CallOptions &options = CallOptions::none()) const;
    // Delivers SystemInfo through the handlers instead of a single awaited reply.
    ResponseStream<qcore::SystemInfo> getSystemInfoStream(const qcommon::Empty &request,
                                                          StreamHandlers<qcore::SystemInfo> handlers,
                                                          const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::ParseResponse> parse(const qcore::ParseRequest &request,
                                      const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::CoreInfoResponse> changeQuorvelSettings(const qcore::ChangeQuorvelSettingsRequest &request,
                                                         const CallOptions &options = CallOptions::none()) const;
    // Returns a CoreInfoResponse whose message type may be ALREADY_STOPPED.
    Reply<qcore::CoreInfoResponse> stop(const qcommon::Empty &request,
                                        const CallOptions &options = CallOptions::none()) const;
    // Takes a StartRequest, the same type Start takes.
    Reply<qcore::CoreInfoResponse> hotReload(const qcore::StartRequest &request,
                                             const CallOptions &options = CallOptions::none()) const;
    Reply<qcommon::Response> selectOutbound(const qcore::SelectOutboundRequest &request,
                                            const CallOptions &options = CallOptions::none()) const;
    Reply<qcommon::Response> urlTest(const qcore::UrlTestRequest &request,
                                     const CallOptions &options = CallOptions::none()) const;
    Reply<qcommon::Response> uploadTest(const qcore::SpeedTestRequest &request,
                                        const CallOptions &options = CallOptions::none()) const;
    Reply<qcommon::Response> downloadTest(const qcore::SpeedTestRequest &request,
                                          const CallOptions &options = CallOptions::none()) const;
    Reply<qcommon::Response> clearSpeedTests(const qcommon::Empty &request,
                                             const CallOptions &options = CallOptions::none()) const;
    // Returns a plain qcommon::Response, not a CoreInfoResponse.
    Reply<qcommon::Response> setSystemProxyEnabled(const qcore::SetSystemProxyEnabledRequest &request,
                                                   const CallOptions &options = CallOptions::none()) const;
    ResponseStream<qcore::LogMessage> logListener(const qcore::LogRequest &request,
                                                  StreamHandlers<qcore::LogMessage> handlers,
                                                  const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::LANIPResponse> getLANIP(const qcommon::Empty &request,
                                         const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::IsAdminResponse> isAdmin(const qcommon::Empty &request,
                                          const CallOptions &options = CallOptions::none()) const;
    // The Reply is returned as is, so a caller can forward it without awaiting it here.
    Reply<qcore::NeedAdminBgServiceResponse> needAdminBgService(const qcore::NeedAdminBgServiceRequest &request,
                                                                const CallOptions &options = CallOptions::none()) const;
    // A server stream rather than a unary call, so progress events can reach the handlers while
    // the service comes up.
    ResponseStream<qcore::EnsureAdminBgServiceEvent>
    ensureAdminBgService(const qcore::EnsureAdminBgServiceRequest &request,
                         StreamHandlers<qcore::EnsureAdminBgServiceEvent> handlers,
                         const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::CrashReportList> listCrashReports(const qcommon::Empty &request,
                                                   const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::ExportDiagnosticsResponse> exportDiagnostics(const qcore::ExportDiagnosticsRequest &request,
                                                              const CallOptions &options = CallOptions::none()) const;
    Reply<qcore::FetchUrlResponse> fetchUrl(const qcore::FetchUrlRequest &request,
                                            const CallOptions &options = CallOptions::none()) const;
    Reply<qcommon::Response> startDeepSearch(const qcore::DeepSearchRequest &request,
                                             const CallOptions &options = CallOptions::none()) const;

private:
    // The client's only state: the channel and defaults. Copying a client costs no more than
    // copying RpcChannel.
    RpcChannel m_rpc;
};

// hello.Hello
class HelloClient {
public:
    explicit HelloClient(std::shared_ptr<grpc::Channel> channel, CallOptions defaults = {});

    const std::shared_ptr<grpc::Channel> &channel() const { return m_rpc.channel(); }
    const CallOptions &defaultOptions() const { return m_rpc.defaultOptions(); }

    // Uses the same calling convention as CoreClient.
    Reply<hello::HelloResponse> sayHello(const hello::HelloRequest &request,
                                         const CallOptions &options = CallOptions::none()) const;

private:
    RpcChannel m_rpc;
};

// adminbgservice.QuorvelAdminBG
class QuorvelAdminBGClient {
public:
    // ServiceWatchdog stores one in a std::optional while it runs, and its isRunning() is exactly
    // that optional being set.
    explicit QuorvelAdminBGClient(std::shared_ptr<grpc::Channel> channel, CallOptions defaults = {});

    const std::shared_ptr<grpc::Channel> &channel() const { return m_rpc.channel(); }
    const CallOptions &defaultOptions() const { return m_rpc.defaultOptions(); }

    // Reload and restart share the request type and reply type.
    Reply<adminbgservice::AdminBgResponse> reload(const adminbgservice::AdminBgStartRequest &request,
                                                  const CallOptions &options = CallOptions::none()) const;
    Reply<adminbgservice::AdminBgResponse> restart(const adminbgservice::AdminBgStartRequest &request,
                                                   const CallOptions &options = CallOptions::none()) const;
    // An Empty request. The reply's message() is the text the watchdog compares with "stopped".
    Reply<adminbgservice::AdminBgResponse> status(const qcommon::Empty &request,
                                                  const CallOptions &options = CallOptions::none()) const;

private:
    RpcChannel m_rpc;
};

} // namespace wendrake
