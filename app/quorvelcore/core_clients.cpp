/*
 * Binds each client method to one fixed gRPC method path on the client's RpcChannel. Unary calls
 * go through unary, with the reply type as the template argument. Streams go through serverStream,
 * with the handlers moved in. The three constructors only pass the channel and the default options
 * to that RpcChannel. Every method is const, so one client can be shared, as CoreInterface does
 * through shared_ptr<const CoreClient>. Per-call options are passed straight on; RpcChannel
 * decides how they combine with the defaults.
 */
#include "quorvelcore/core_clients.h"

#include "quorvelcore/group_recycler.h"

namespace wendrake {

// The channel and defaults are moved into m_rpc and nothing else is kept, so copying a CoreClient
// copies only its RpcChannel.
CoreClient::CoreClient(std::shared_ptr<grpc::Channel> channel, CallOptions defaults)
    : m_rpc(std::move(channel), std::move(defaults))
{
}

Reply<qcore::CoreInfoResponse> CoreClient::start(const qcore::StartRequest &request, const CallOptions &options) const
{
    // The reply is the CoreInfoResponse that startOnceStopped inspects: it sends the request again
    // while the message type is INSTANCE_NOT_STOPPED.
    return m_rpc.unary<qcore::CoreInfoResponse>("/qcore.Core/Start", request, options);
}

ResponseStream<qcore::CoreInfoResponse> CoreClient::coreInfoListener(const qcommon::Empty &request,
                                                                     StreamHandlers<qcore::CoreInfoResponse> handlers,
                                                                     const CallOptions &options) const
{
    // startAndConfirm opens this state stream before it sends Start. Each report reaches onItem as
    // a CoreInfoResponse, and the stream's end reaches onDone with its grpc::Status.
    return m_rpc.serverStream<qcore::CoreInfoResponse>("/qcore.Core/CoreInfoListener", request, std::move(handlers),
                                                       options);
}

ResponseStream<qcore::OutboundGroupList> CoreClient::outboundsInfo(const qcommon::Empty &request,
                                                                   StreamHandlers<qcore::OutboundGroupList> handlers,
                                                                   const CallOptions &options) const
{
    // Unlike the other streams here, this one passes a fifth argument,
    // GroupRecycler::listForDecode, on to serverStream.
    return m_rpc.serverStream<qcore::OutboundGroupList>("/qcore.Core/OutboundsInfo", request, std::move(handlers),
                                                        options, &GroupRecycler::listForDecode);
}

ResponseStream<qcore::OutboundGroupList>
CoreClient::mainOutboundsInfo(const qcommon::Empty &request, StreamHandlers<qcore::OutboundGroupList> handlers,
                              const CallOptions &options) const
{
    // Has the same path shape and reply type as outboundsInfo, but passes no extra argument.
    return m_rpc.serverStream<qcore::OutboundGroupList>("/qcore.Core/MainOutboundsInfo", request, std::move(handlers),
                                                        options);
}

Reply<qcore::SystemInfo> CoreClient::getSystemInfo(const qcommon::Empty &request, const CallOptions &options) const
{
    // The one-shot form: a single SystemInfo per call, where getSystemInfoStream delivers the same
    // message type repeatedly until the stream ends or is cancelled.
    return m_rpc.unary<qcore::SystemInfo>("/qcore.Core/GetSystemInfo", request, options);
}

ResponseStream<qcore::SystemInfo> CoreClient::getSystemInfoStream(const qcommon::Empty &request,
                                                                  StreamHandlers<qcore::SystemInfo> handlers,
                                                                  const CallOptions &options) const
{
    // Delivers SystemInfo items until the handle is cancelled or released.
    return m_rpc.serverStream<qcore::SystemInfo>("/qcore.Core/GetSystemInfoStream", request, std::move(handlers),
                                                 options);
}

Reply<qcore::ParseResponse> CoreClient::parse(const qcore::ParseRequest &request, const CallOptions &options) const
{
    // The parse request and reply are passed through untouched; nothing here interprets them.
    return m_rpc.unary<qcore::ParseResponse>("/qcore.Core/Parse", request, options);
}

Reply<qcore::CoreInfoResponse> CoreClient::changeQuorvelSettings(const qcore::ChangeQuorvelSettingsRequest &request,
                                                                 const CallOptions &options) const
{
    // Answers with a CoreInfoResponse like Start and Stop, so checkCoreInfoResponse can judge its
    // message type the same way.
    return m_rpc.unary<qcore::CoreInfoResponse>("/qcore.Core/ChangeQuorvelSettings", request, options);
}

Reply<qcore::CoreInfoResponse> CoreClient::stop(const qcommon::Empty &request, const CallOptions &options) const
{
    // The reply's message type can be ALREADY_STOPPED, which checkCoreInfoResponse accepts only
    // when allowStopped is set.
    return m_rpc.unary<qcore::CoreInfoResponse>("/qcore.Core/Stop", request, options);
}

Reply<qcore::CoreInfoResponse> CoreClient::hotReload(const qcore::StartRequest &request,
                                                     const CallOptions &options) const
{
    // Takes the same StartRequest type as Start, so a request built by makeStartRequest serves
    // both.
    return m_rpc.unary<qcore::CoreInfoResponse>("/qcore.Core/HotReload", request, options);
}

Reply<qcommon::Response> CoreClient::selectOutbound(const qcore::SelectOutboundRequest &request,
                                                    const CallOptions &options) const
{
    // This and the test calls below return the generic qcommon::Response rather than a
    // CoreInfoResponse.
    return m_rpc.unary<qcommon::Response>("/qcore.Core/SelectOutbound", request, options);
}

Reply<qcommon::Response> CoreClient::urlTest(const qcore::UrlTestRequest &request, const CallOptions &options) const
{
    // The request type carries the test's parameters; the reply's contents are not read here.
    return m_rpc.unary<qcommon::Response>("/qcore.Core/UrlTest", request, options);
}

Reply<qcommon::Response> CoreClient::uploadTest(const qcore::SpeedTestRequest &request,
                                                const CallOptions &options) const
{
    // Upload and download share SpeedTestRequest and differ only in the method path.
    return m_rpc.unary<qcommon::Response>("/qcore.Core/UploadTest", request, options);
}

Reply<qcommon::Response> CoreClient::downloadTest(const qcore::SpeedTestRequest &request,
                                                  const CallOptions &options) const
{
    return m_rpc.unary<qcommon::Response>("/qcore.Core/DownloadTest", request, options);
}

Reply<qcommon::Response> CoreClient::clearSpeedTests(const qcommon::Empty &request, const CallOptions &options) const
{
    // Takes an Empty request.
    return m_rpc.unary<qcommon::Response>("/qcore.Core/ClearSpeedTests", request, options);
}

Reply<qcommon::Response> CoreClient::setSystemProxyEnabled(const qcore::SetSystemProxyEnabledRequest &request,
                                                           const CallOptions &options) const
{
    // The enabled flag travels in SetSystemProxyEnabledRequest; the reply is a plain Response.
    return m_rpc.unary<qcommon::Response>("/qcore.Core/SetSystemProxyEnabled", request, options);
}

ResponseStream<qcore::LogMessage> CoreClient::logListener(const qcore::LogRequest &request,
                                                          StreamHandlers<qcore::LogMessage> handlers,
                                                          const CallOptions &options) const
{
    // Unlike the other streams, this one takes a LogRequest instead of Empty, so the caller can
    // shape the log stream.
    return m_rpc.serverStream<qcore::LogMessage>("/qcore.Core/LogListener", request, std::move(handlers), options);
}

Reply<qcore::LANIPResponse> CoreClient::getLANIP(const qcommon::Empty &request, const CallOptions &options) const
{
    // A unary call with an Empty request that returns an LANIPResponse.
    return m_rpc.unary<qcore::LANIPResponse>("/qcore.Core/GetLANIP", request, options);
}

Reply<qcore::IsAdminResponse> CoreClient::isAdmin(const qcommon::Empty &request, const CallOptions &options) const
{
    // The reply type is IsAdminResponse; how it is read is left to callers.
    return m_rpc.unary<qcore::IsAdminResponse>("/qcore.Core/IsAdmin", request, options);
}

Reply<qcore::NeedAdminBgServiceResponse> CoreClient::needAdminBgService(const qcore::NeedAdminBgServiceRequest &request,
                                                                        const CallOptions &options) const
{
    // Has the same reply type as the needAdminBgService override in CoreInterfaceDesktopTun, so
    // that override can hand this Reply straight through.
    return m_rpc.unary<qcore::NeedAdminBgServiceResponse>("/qcore.Core/NeedAdminBgService", request, options);
}

ResponseStream<qcore::EnsureAdminBgServiceEvent>
CoreClient::ensureAdminBgService(const qcore::EnsureAdminBgServiceRequest &request,
                                 StreamHandlers<qcore::EnsureAdminBgServiceEvent> handlers,
                                 const CallOptions &options) const
{
    // A server stream of EnsureAdminBgServiceEvent items that bring the service up.
    // ServiceSettings::ensureLimit is the limit set aside for this step.
    return m_rpc.serverStream<qcore::EnsureAdminBgServiceEvent>("/qcore.Core/EnsureAdminBgService", request,
                                                                std::move(handlers), options);
}

Reply<qcore::CrashReportList> CoreClient::listCrashReports(const qcommon::Empty &request,
                                                           const CallOptions &options) const
{
    // A unary call with an Empty request that returns a CrashReportList.
    return m_rpc.unary<qcore::CrashReportList>("/qcore.Core/ListCrashReports", request, options);
}

Reply<qcore::ExportDiagnosticsResponse> CoreClient::exportDiagnostics(const qcore::ExportDiagnosticsRequest &request,
                                                                      const CallOptions &options) const
{
    // The request selects what to export; the reply is an ExportDiagnosticsResponse.
    return m_rpc.unary<qcore::ExportDiagnosticsResponse>("/qcore.Core/ExportDiagnostics", request, options);
}

Reply<qcore::FetchUrlResponse> CoreClient::fetchUrl(const qcore::FetchUrlRequest &request,
                                                    const CallOptions &options) const
{
    // A unary call that returns a FetchUrlResponse.
    return m_rpc.unary<qcore::FetchUrlResponse>("/qcore.Core/FetchUrl", request, options);
}

Reply<qcommon::Response> CoreClient::startDeepSearch(const qcore::DeepSearchRequest &request,
                                                     const CallOptions &options) const
{
    // Returns only a generic Response.
    return m_rpc.unary<qcommon::Response>("/qcore.Core/StartDeepSearch", request, options);
}

// Built the same way as CoreClient: the channel and defaults are moved into m_rpc.
HelloClient::HelloClient(std::shared_ptr<grpc::Channel> channel, CallOptions defaults)
    : m_rpc(std::move(channel), std::move(defaults))
{
}

Reply<hello::HelloResponse> HelloClient::sayHello(const hello::HelloRequest &request, const CallOptions &options) const
{
    // The only method of hello.Hello.
    return m_rpc.unary<hello::HelloResponse>("/hello.Hello/SayHello", request, options);
}

// Uses the same construction as the other clients. ServiceWatchdog keeps one of these and copies
// it before each check.
QuorvelAdminBGClient::QuorvelAdminBGClient(std::shared_ptr<grpc::Channel> channel, CallOptions defaults)
    : m_rpc(std::move(channel), std::move(defaults))
{
}

Reply<adminbgservice::AdminBgResponse> QuorvelAdminBGClient::reload(const adminbgservice::AdminBgStartRequest &request,
                                                                    const CallOptions &options) const
{
    // Reload and Restart take the same AdminBgStartRequest and differ only in the method path.
    return m_rpc.unary<adminbgservice::AdminBgResponse>("/adminbgservice.QuorvelAdminBG/Reload", request, options);
}

Reply<adminbgservice::AdminBgResponse> QuorvelAdminBGClient::restart(const adminbgservice::AdminBgStartRequest &request,
                                                                     const CallOptions &options) const
{
    // Returns an AdminBgResponse, like the service's other two methods.
    return m_rpc.unary<adminbgservice::AdminBgResponse>("/adminbgservice.QuorvelAdminBG/Restart", request, options);
}

Reply<adminbgservice::AdminBgResponse> QuorvelAdminBGClient::status(const qcommon::Empty &request,
                                                                    const CallOptions &options) const
{
    // ServiceWatchdog calls this with statusLimit as its timeout. A reply whose message() is
    // "stopped" counts as the service having restarted.
    return m_rpc.unary<adminbgservice::AdminBgResponse>("/adminbgservice.QuorvelAdminBG/Status", request, options);
}

} // namespace wendrake
