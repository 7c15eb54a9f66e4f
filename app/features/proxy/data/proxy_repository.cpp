/*
 * Adapts the core service to the proxies feature. Each command wraps one core call so that a
 * returned error and a thrown exception both come back as a ProxyFailure inside a ProxyResult.
 * Each watch wraps one core stream so that an exception thrown while opening it, or raised by the
 * stream later, is logged and becomes a failure value in the stream. Every method copies the
 * shared core pointer into its lambda, so a pending call keeps the service alive. The provider
 * builds a new repository whenever the core service provider changes.
 */
#include "features/proxy/data/proxy_repository.h"

#include "core/failure/exception_handler.h"
#include "core/http_client/http_client_provider.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <functional>

namespace wendrake {

namespace {

using CoreCall = std::function<QCoro::Task<CoreResult<>>()>;

// Maps the core's reply onto the repository's result: a core error is wrapped as an unexpected
// ProxyFailure, and success becomes an empty ProxyResult.
QCoro::Task<ProxyResult> foldReply(CoreCall call)
{
    const CoreResult<> reply = co_await call();
    if (!reply)
        co_return std::unexpected(ProxyFailure::unexpected(Error(reply.error())));
    co_return ProxyResult();
}

// What the call throws becomes the failure too; nothing leaves the repository.
QCoro::Task<ProxyResult> guarded(CoreCall call)
{
    // exceptionHandler runs foldReply and, if it throws, builds the failure from the error and the
    // stack trace it was handed.
    return exceptionHandler<void, ProxyFailure>([call] { return foldReply(call); },
                                                [](Error error, std::optional<QString> stackTrace) {
                                                    return ProxyFailure::unexpected(std::move(error),
                                                                                    std::move(stackTrace));
                                                });
}

// Runs open() and converts its stream's values and errors into expected values, logging each
// failure under errorText.
template <typename T>
Stream<std::expected<T, ProxyFailure>> folded(const std::function<Stream<T>()> &open, const QString &errorText,
                                              const Logger &log)
{
    // errorText is copied into the lambda, but log is captured by reference, so the logger must
    // outlive the returned stream.
    const auto toFailure = [errorText, &log](const Error &error, std::optional<QString> stackTrace) {
        log.errorWith(errorText, error, stackTrace);
        return ProxyFailure::unexpected(error, std::move(stackTrace));
    };
    Stream<T> source;
    // Opening itself can throw, before any stream exists, so it is guarded separately from the
    // stream's later errors.
    try {
        source = open();
    } catch (...) {
        const Error thrown{std::current_exception()};
        log.errorWith(errorText, thrown);
        // On a failed open, subscribers get a stream that sends a single failure and then
        // finishes, rather than an exception. Each handler is called only when the sink provides
        // it.
        return Stream<std::expected<T, ProxyFailure>>(
            [thrown](StreamSink<std::expected<T, ProxyFailure>> sink) -> StreamSubscription {
                if (sink.onValue)
                    sink.onValue(std::unexpected(ProxyFailure::unexpected(thrown)));
                if (sink.onDone)
                    sink.onDone();
                return {};
            });
    }
    // On a successful open, errors raised inside the stream are logged by toFailure and delivered
    // as failure values.
    return handleExceptions<ProxyFailure>(std::move(source), toFailure);
}

} // namespace

QCoro::Task<ProxyResult> ProxyRepositoryImpl::selectProxy(QString groupTag, QString outboundTag)
{
    // A copy of the shared pointer, so the lambda holds its own reference to the service.
    auto core = m_core;
    return guarded([core, groupTag, outboundTag] { return core->selectOutbound(groupTag, outboundTag); });
}

QCoro::Task<ProxyResult> ProxyRepositoryImpl::urlTest(QString groupTag)
{
    auto core = m_core;
    // One group with no tag list; urlTestProxies below does the reverse, passing no group and a
    // tag list.
    return guarded([core, groupTag] { return core->urlTest(groupTag, {}); });
}

QCoro::Task<ProxyResult> ProxyRepositoryImpl::urlTestProxies(QStringList tags)
{
    auto core = m_core;
    return guarded([core, tags] { return core->urlTest(QString(), tags); });
}

QCoro::Task<ProxyResult> ProxyRepositoryImpl::uploadTest(QString tag, qint64 bytes)
{
    auto core = m_core;
    // The third argument selects direction: false here for upload, true in downloadTest for
    // download.
    return guarded([core, tag, bytes] { return core->speedTest(tag, bytes, false); });
}

QCoro::Task<ProxyResult> ProxyRepositoryImpl::downloadTest(QString tag, qint64 bytes)
{
    auto core = m_core;
    return guarded([core, tag, bytes] { return core->speedTest(tag, bytes, true); });
}

QCoro::Task<ProxyResult> ProxyRepositoryImpl::startDeepSearch(QString tag)
{
    auto core = m_core;
    return guarded([core, tag] { return core->startDeepSearch(tag); });
}

QCoro::Task<ProxyResult> ProxyRepositoryImpl::clearSpeedTests()
{
    auto core = m_core;
    return guarded([core] { return core->clearSpeedTests(); });
}

Stream<ProxyGroupResult> ProxyRepositoryImpl::watchProxies()
{
    auto core = m_core;
    // Watches the core's group and turns a failed open or stream error into a logged ProxyFailure
    // value.
    return folded<std::optional<qcore::OutboundGroup>>([core] { return core->watchGroup(); },
                                                       QStringLiteral("error watching proxies"), loggy());
}

Stream<ProxyGroupListResult> ProxyRepositoryImpl::watchActiveProxies()
{
    auto core = m_core;
    return folded<qcore::OutboundGroupList>([core] { return core->watchActiveGroups(); },
                                            QStringLiteral("error watching active proxies"), loggy());
}

const Provider<std::shared_ptr<ProxyRepository>> proxyRepositoryProvider(
    QStringLiteral("proxyRepositoryProvider"), Lifetime::keepAlive, [](Ref &ref) -> std::shared_ptr<ProxyRepository> {
        // Watched only as a dependency, so a change to the HTTP client also rebuilds the
        // repository.
        ref.watch(httpClientProvider);
        return std::make_shared<ProxyRepositoryImpl>(ref.watch(quorvelCoreServiceProvider));
    });

} // namespace wendrake
