/*
 * Drives the core through its interface. It sets the core up, starts, stops, restarts and
 * hot-reloads it, and turns gRPC calls into CoreResult values or thrown GrpcErrors. Status comes
 * from two sources: the platform's managed status enters through onPlatformStatus, and while that
 * status is Started, the core's own reports arrive through followCore. Both sources end in
 * emitStatus, which updates the running flag, the current status and the status stream. After each
 * successful setup step, start, restart, reload or client change, the restart signal is bumped so
 * that watchers reopen their streams. Because the service can be destroyed while a call is
 * suspended, every coroutine checks a QPointer after each await.
 */
#include "quorvelcore/facade/quorvel_core_service.h"

#include "core/directories/app_directories.h"
#include "core/http_client/http_client_provider.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/provider/provider.h"
#include "core/utils/await_within.h"
#include "core/utils/free_off_loop.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/facade/cancel_on_unsubscribe.h"
#include "quorvelcore/facade/core_restart_signal.h"
#include "quorvelcore/group_recycler.h"
#include "quorvelcore/proto_enums.h"

#include <QFutureWatcher>
#include <QTimer>

namespace wendrake {

namespace {

// A kept list let go of may be its last holder's: a big one is freed on the pool.
void letGo(std::shared_ptr<const qcore::OutboundGroupList> list)
{
    // A big list goes to freeOffLoop to be freed there; a small one is released here on return.
    if (list && bigToFree(*list))
        freeOffLoop(std::move(list));
}

// Hands the main outbounds to one listener while the service keeps each list for later listeners.
// A big list's copy for the listener is made on the pool (copying 50,000 outbounds on the event
// loop took 27 ms a list): lists that arrive meanwhile are coalesced into the newest, values keep
// their order and the end waits for the last value. Small lists are copied at once.
class ListRelay : public std::enable_shared_from_this<ListRelay> {
public:
    using Item = qcore::OutboundGroupList;
    // Must be owned by a shared_ptr, because hand() calls shared_from_this().
    explicit ListRelay(StreamSink<Item> sink) : m_sink(std::move(sink)) {}

    void value(std::shared_ptr<const Item> list)
    {
        // While a copy is in flight, a newer list replaces the pending one, and the replaced list
        // is let go. Example: while A is being copied, B and then C arrive; B is dropped, and C is
        // handed over after A.
        if (m_copying)
            letGo(std::exchange(m_pending, std::move(list)));
        else
            hand(std::move(list));
    }
    void done()
    {
        // Held back while a copy is in flight; copied() delivers it once nothing is pending.
        if (m_copying)
            m_doneWaiting = true;
        else if (!m_cancelled && m_sink.onDone)
            m_sink.onDone();
    }
    void cancel()
    {
        // A copy already in flight still finishes, and copied() frees its result off the loop
        // instead of delivering it.
        m_cancelled = true;
        letGo(std::exchange(m_pending, nullptr));
    }

private:
    void hand(std::shared_ptr<const Item> list)
    {
        if (m_cancelled)
            return;
        // Small lists are copied and delivered at once on the event loop.
        if (!bigToFree(*list)) {
            if (m_sink.onValue)
                m_sink.onValue(Item(*list));
            return;
        }
        m_copying = true;
        auto *watcher = new QFutureWatcher<Item>;
        // The lambda holds a strong reference, so the relay lives until the copy is finished even
        // if its listener has gone; the watcher is deleted later from its own signal.
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [self = shared_from_this(), watcher] {
            watcher->deleteLater();
            self->copied(watcher->future().takeResult());
        });
        // The moved-in shared list stays alive in the task until the copy is made.
        watcher->setFuture(inBackground([list = std::move(list)] { return Item(*list); }));
    }
    void copied(Item copy)
    {
        m_copying = false;
        if (m_cancelled)
            freeOffLoop(std::move(copy));
        else if (m_sink.onValue)
            m_sink.onValue(std::move(copy));
        // A waiting newer list is handed over before any deferred end, so the end always follows
        // the last value.
        if (auto next = std::exchange(m_pending, nullptr))
            hand(std::move(next));
        else if (std::exchange(m_doneWaiting, false))
            done();
    }

    StreamSink<Item> m_sink;
    bool m_copying = false, m_cancelled = false, m_doneWaiting = false;
    std::shared_ptr<const Item> m_pending;
};

QString textOf(std::exception_ptr error)
{
    return Error(std::move(error)).toString();
}

CoreResult<> byResponseCode(qcommon::ResponseCode code, const std::string &message)
{
    if (code == qcommon::OK)
        return {};
    // A failure reads as the code's enum name, then a space, then the core's message.
    return std::unexpected(QString::fromStdString(qcommon::ResponseCode_Name(knownOrZero(code))) + QLatin1Char(' ') +
                           QString::fromStdString(message));
}

CoreResult<> replyRule(const qcommon::Response &reply)
{
    return byResponseCode(reply.code(), reply.message());
}

CoreResult<> replyRule(const qcore::ParseResponse &reply)
{
    return byResponseCode(reply.responsecode(), reply.message());
}

// Failed calls become the client's exception, for the operations that let it escape.
template <typename T> T valueOrThrow(CallResult<T> result)
{
    if (!result)
        throw GrpcError(result.error());
    return std::move(*result);
}

StartRequestArgs argsOf(QString configPath, QString name, bool disableMemoryLimit)
{
    return StartRequestArgs{std::move(configPath), std::move(name), disableMemoryLimit};
}

QString disposedText()
{
    return QStringLiteral("the core service was disposed");
}

// A listening that ends at once, after an optional error.
template <typename T> StreamSubscription endNow(const StreamSink<T> &sink, const Error *error = nullptr)
{
    // The error, if given, comes before the end; the returned subscription is empty, so there is
    // nothing to cancel.
    if (error && sink.onError)
        sink.onError(*error);
    if (sink.onDone)
        sink.onDone();
    return {};
}

} // namespace

QuorvelCoreService::QuorvelCoreService(ProviderContainer &container, std::unique_ptr<CoreInterface> coreInterface,
                                       QObject *parent)
    : QObject(parent), m_container(container), m_coreRunning(container.read(coreRunningProvider)),
      m_coreInterface(std::move(coreInterface)),
      m_log(infraLogger(QStringLiteral("QuorvelCoreService")))
{
}

QuorvelCoreService::~QuorvelCoreService()
{
    // The core follow and the log listeners are cancelled before the status stream is closed, so
    // those sources stop feeding it first.
    stopFollowingCore();
    m_subscriptions.clear();
    m_statusStream.close();
}

void QuorvelCoreService::setTimings(std::chrono::milliseconds stopLimit, std::chrono::milliseconds followRetry)
{
    m_stopLimit = stopLimit;
    // followRetry is the pause before followCore reopens a core-info stream that ended while the
    // platform still reports Started.
    m_followRetry = followRetry;
}

Level QuorvelCoreService::getLogLevel(qcore::LogLevel coreLevel)
{
    switch (coreLevel) {
    case qcore::TRACE:
        return Level::FINEST;
    case qcore::DEBUG:
        return Level::FINE;
    case qcore::INFO:
        return Level::INFO;
    case qcore::WARNING:
        return Level::WARNING;
    case qcore::ERROR:
        return Level::SEVERE;
    case qcore::FATAL:
        return Level::SHOUT;
    default:
        // Levels the core may send outside these cases are logged as INFO.
        return Level::INFO;
    }
}

qcore::LogLevel QuorvelCoreService::coreLogLevel(LogLevel appLevel)
{
    switch (appLevel) {
    case LogLevel::trace:
        return qcore::TRACE;
    case LogLevel::debug:
        return qcore::DEBUG;
    case LogLevel::info:
        return qcore::INFO;
    case LogLevel::warn:
        return qcore::WARNING;
    case LogLevel::error:
        return qcore::ERROR;
    case LogLevel::fatal:
    // Both fatal and panic map to FATAL. The return after the switch covers values outside the
    // enumerators.
    case LogLevel::panic:
        return qcore::FATAL;
    }
    return qcore::INFO;
}

LogLevel QuorvelCoreService::logLevelOption() const
{
    return m_container.read(ConfigOptions::logLevel)->state();
}

void QuorvelCoreService::emitStatus(CoreStatus status)
{
    // Only a core of ours that is up owns the mixed port; starting and stopping it is not yet or no longer.
    const bool running = status.is<CoreStatus::Started>() || status.is<CoreStatus::Waiting>() ||
                         status.is<CoreStatus::NoAvailableProxies>() || status.is<CoreStatus::HotReloading>();
    // Set before the stream gets the status, so listeners of the stream already see the running
    // flag updated.
    m_coreRunning->set(running);
    m_currentStatus = status;
    m_statusStream.add(std::move(status));
}

void QuorvelCoreService::bumpRestartSignal()
{
    m_container.read(coreRestartSignalProvider)->restart();
}

QCoro::Task<void> QuorvelCoreService::init()
{
    QPointer<QuorvelCoreService> self(this);
    const CoreResult<> result = co_await setup();
    if (!self)
        co_return;
    // On failure the service shows Stopped and a toast. On success, watchers are told to open
    // their streams.
    if (!result) {
        m_log.error(result.error());
        emitStatus(CoreStatus::stopped());
        m_container.read(inAppNotificationControllerProvider)->showErrorToast(result.error());
        co_return;
    }
    m_log.info(QStringLiteral("Quorvel-core setup done"));
    bumpRestartSignal();
}

QCoro::Task<CoreResult<>> QuorvelCoreService::setup()
{
    QPointer<QuorvelCoreService> self(this);
    Directories directories;
    bool debug = false;
    try {
        directories = m_container.read(appDirectoriesProvider).requireValue();
        const LogLevel level = logLevelOption();
        // The core's debug switch is on only for the trace and debug log levels.
        debug = level == LogLevel::trace || level == LogLevel::debug;
    } catch (...) {
        co_return std::unexpected(textOf(std::current_exception()));
    }
    QString failure;
    try {
        // The interface reports failure either as a non-empty text or by throwing; both end up in
        // failure.
        failure = co_await m_coreInterface->setup(directories, debug);
    } catch (...) {
        failure = textOf(std::current_exception());
    }
    if (!self)
        co_return std::unexpected(disposedText());
    if (!failure.isEmpty())
        co_return std::unexpected(failure);
    try {
        startListeningLogs(QStringLiteral("fg"), m_coreInterface->fgClient());
        // Guarded so that repeated setups, such as the retry in validateConfigByPath, connect the
        // client-change handler only once.
        if (!m_listeningClients) {
            m_listeningClients = true;
            connect(m_coreInterface.get(), &CoreInterface::clientChanges, this, [this] {
                startListeningLogs(QStringLiteral("bg"), m_coreInterface->bgClient());
                bumpRestartSignal();
            });
        }
        if (!m_coreInterface->isSingleChannel())
            startListeningLogs(QStringLiteral("bg"), m_coreInterface->bgClient());
        // Idempotent: after the first call, it only starts the status relay.
        startListeningStatus();
    } catch (...) {
        co_return std::unexpected(textOf(std::current_exception()));
    }
    co_return CoreResult<>();
}

QCoro::Task<std::expected<void, ConnectionFailure>> QuorvelCoreService::start(QString configPath, QString name,
                                                                              bool disableMemoryLimit)
{
    QPointer<QuorvelCoreService> self(this);
    // Drops the previous core's groups so that new listeners of watchActiveGroups start from an
    // empty list.
    letGo(std::exchange(m_cachedActiveGroups, nullptr));
    emitStatus(CoreStatus::starting());
    m_log.debug(QStringLiteral("starting"));
    std::exception_ptr thrown;
    try {
        co_await m_coreInterface->startManaged(argsOf(configPath, name, disableMemoryLimit));
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!self)
        co_return std::unexpected(ConnectionFailure::fromError(Error(disposedText())));
    // Success emits nothing; Started arrives later through the platform status.
    if (!thrown) {
        try {
            startListeningLogs(QStringLiteral("bg"), m_coreInterface->bgClient());
            bumpRestartSignal();
            co_return std::expected<void, ConnectionFailure>();
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    emitStatus(CoreStatus::stopped());
    co_return std::unexpected(ConnectionFailure::fromError(Error(thrown)));
}

QCoro::Task<CoreResult<>> QuorvelCoreService::stop()
{
    QPointer<QuorvelCoreService> self(this);
    m_log.debug(QStringLiteral("stopping"));
    std::exception_ptr thrown;
    try {
        // awaitWithin gives no value when the limit passes first. Stopped is emitted either way,
        // and also after an error.
        const std::optional<bool> done = co_await awaitWithin<bool>(m_coreInterface->stop(), m_stopLimit);
        if (!done)
            m_log.warning(QStringLiteral("managed core stop timed out after 12s"));
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!self)
        co_return std::unexpected(disposedText());
    emitStatus(CoreStatus::stopped());
    if (thrown)
        co_return std::unexpected(textOf(thrown));
    co_return CoreResult<>();
}

QCoro::Task<CoreResult<>> QuorvelCoreService::restart(QString configPath, QString name, bool disableMemoryLimit)
{
    QPointer<QuorvelCoreService> self(this);
    m_log.debug(QStringLiteral("restarting"));
    const StartRequestArgs args = argsOf(configPath, name, disableMemoryLimit);
    std::exception_ptr thrown;
    try {
        const std::optional<bool> restarted = co_await m_coreInterface->restartManaged(args);
        // Falls back to a fresh start when the managed restart reports false or gives no answer.
        if (restarted != std::optional<bool>(true))
            co_await m_coreInterface->startManaged(args);
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!self)
        co_return std::unexpected(disposedText());
    if (!thrown) {
        try {
            startListeningLogs(QStringLiteral("bg"), m_coreInterface->bgClient());
            bumpRestartSignal();
            co_return CoreResult<>();
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    const QString text = textOf(thrown);
    // The error text becomes the Stopped status's message, so watchers can show why.
    emitStatus(CoreStatus::stopped(std::nullopt, text));
    co_return std::unexpected(text);
}

QCoro::Task<CoreResult<>> QuorvelCoreService::reload(QString configPath, QString name, bool disableMemoryLimit)
{
    QPointer<QuorvelCoreService> self(this);
    m_log.debug(QStringLiteral("hot reloading"));
    const StartRequestArgs args = argsOf(configPath, name, disableMemoryLimit);
    // True means the managed reload is done, false means go straight to a restart, and no value
    // means the core is not managed here, so the reload is tried over gRPC. Exceptions from this
    // call propagate.
    const std::optional<bool> managed = co_await m_coreInterface->reloadManaged(args);
    if (!self)
        co_return std::unexpected(disposedText());
    if (managed == std::optional<bool>(true)) {
        startListeningLogs(QStringLiteral("bg"), m_coreInterface->bgClient());
        bumpRestartSignal();
        co_return CoreResult<>();
    }
    if (!managed) {
        const auto client = m_coreInterface->bgClient();
        const qcore::StartRequest request = makeStartRequest(args);
        const CallResult<qcore::CoreInfoResponse> reply = co_await client->hotReload(request);
        if (!self)
            co_return std::unexpected(disposedText());
        if (reply) {
            // EMPTY as the message type means the reload was applied. Any other reply, or a failed
            // call, falls through to a full restart.
            if (reply->messagetype() == qcore::EMPTY)
                co_return CoreResult<>();
            m_log.info(QStringLiteral("hot reload not applied, restarting: ") +
                       QString::fromStdString(qcore::MessageType_Name(knownOrZero(reply->messagetype()))) +
                       QLatin1Char(' ') + QString::fromStdString(reply->message()));
        } else {
            m_log.warning(QStringLiteral("hot reload failed, restarting: ") + Error(reply.error()).toString());
        }
    }
    co_return co_await restart(configPath, name, disableMemoryLimit);
}

QCoro::Task<CoreResult<>> QuorvelCoreService::changeOptions(SingboxConfigOption options)
{
    m_log.debug(QStringLiteral("changing options"));
    try {
        co_await m_coreInterface->setOptions(std::move(options));
    } catch (const GrpcError &e) {
        // UNAVAILABLE means the background core is not running yet, so the options count as
        // applied; other errors propagate.
        if (e.status().error_code() != grpc::StatusCode::UNAVAILABLE)
            throw;
        m_log.debug(QStringLiteral("background core is not started yet! ") + QString::fromUtf8(e.what()));
    }
    co_return CoreResult<>();
}

QCoro::Task<CoreResult<>> QuorvelCoreService::validateConfigByPath(QString configPath, QString tempPath)
{
    QPointer<QuorvelCoreService> self(this);
    qcore::ParseRequest request;
    request.set_configpath(configPath.toStdString());
    request.set_temppath(tempPath.toStdString());
    request.set_debug(false);
    try {
        const auto client = m_coreInterface->fgClient();
        const CallResult<qcore::ParseResponse> reply = co_await client->parse(request);
        // Only a thrown failure leads to setup and one retry. A reply that is not OK returns its
        // error without retrying.
        co_return replyRule(valueOrThrow(reply));
    } catch (...) {
        // The core may be unreachable or not set up yet: set it up and try once more.
    }
    if (!self)
        co_return std::unexpected(disposedText());
    co_await setup();
    if (!self)
        co_return std::unexpected(disposedText());
    const auto client = m_coreInterface->fgClient();
    // Failures of this second attempt propagate to the caller.
    const CallResult<qcore::ParseResponse> again = co_await client->parse(request);
    co_return replyRule(valueOrThrow(again));
}

QCoro::Task<CoreResult<QString>> QuorvelCoreService::generateFullConfigByPath(QString configPath)
{
    qcore::ParseRequest request;
    request.set_configpath(configPath.toStdString());
    // Unlike validation, no temporary path is set, and the parsed content is returned on success.
    request.set_debug(false);
    const auto client = m_coreInterface->fgClient();
    const CallResult<qcore::ParseResponse> reply = co_await client->parse(request);
    const qcore::ParseResponse response = valueOrThrow(reply);
    if (auto failure = replyRule(response); !failure)
        co_return std::unexpected(failure.error());
    co_return QString::fromStdString(response.content());
}

QCoro::Task<CoreResult<>> QuorvelCoreService::selectOutbound(QString groupTag, QString outboundTag)
{
    m_log.debug(QStringLiteral("selecting outbound"));
    try {
        qcore::SelectOutboundRequest request;
        request.set_grouptag(groupTag.toStdString());
        request.set_outboundtag(outboundTag.toStdString());
        CallOptions options;
        // A one-second deadline, so an unresponsive core fails the selection quickly; errors are
        // logged and rethrown.
        options.timeout = std::chrono::seconds(1);
        const auto client = m_coreInterface->bgClient();
        const CallResult<qcommon::Response> reply = co_await client->selectOutbound(request, options);
        co_return replyRule(valueOrThrow(reply));
    } catch (...) {
        m_log.error(QStringLiteral("error selecting outbound: ") + textOf(std::current_exception()));
        throw;
    }
}

QCoro::Task<CoreResult<>> QuorvelCoreService::urlTest(QString tag, QStringList tags)
{
    m_log.debug(QStringLiteral("url test"));
    try {
        qcore::UrlTestRequest request;
        request.set_tag(tag.toStdString());
        for (const QString &t : tags)
            request.add_tags(t.toStdString());
        const auto client = m_coreInterface->bgClient();
        const CallResult<qcommon::Response> reply = co_await client->urlTest(request);
        co_return replyRule(valueOrThrow(reply));
    } catch (...) {
        m_log.error(QStringLiteral("error in url test: ") + textOf(std::current_exception()));
        throw;
    }
}

QCoro::Task<CoreResult<>> QuorvelCoreService::speedTest(QString tag, qint64 size, bool download)
{
    try {
        qcore::SpeedTestRequest request;
        request.set_tag(tag.toStdString());
        request.set_size(size);
        const auto client = m_coreInterface->bgClient();
        CallResult<qcommon::Response> reply;
        // The same request goes to either the download test or the upload test.
        if (download)
            reply = co_await client->downloadTest(request);
        else
            reply = co_await client->uploadTest(request);
        co_return replyRule(valueOrThrow(reply));
    } catch (...) {
        m_log.error(QStringLiteral("error in speed test: ") + textOf(std::current_exception()));
        throw;
    }
}

QCoro::Task<CoreResult<>> QuorvelCoreService::clearSpeedTests()
{
    const qcommon::Empty request;
    const auto client = m_coreInterface->bgClient();
    const CallResult<qcommon::Response> reply = co_await client->clearSpeedTests(request);
    // Failures throw a GrpcError; nothing here catches them.
    co_return replyRule(valueOrThrow(reply));
}

QCoro::Task<CoreResult<qcore::LANIPResponse>> QuorvelCoreService::getLANIP()
{
    try {
        const qcommon::Empty request;
        const auto client = m_coreInterface->fgClient();
        const CallResult<qcore::LANIPResponse> reply = co_await client->getLANIP(request);
        // Every failure here, thrown or returned, becomes an error text, so callers never see an
        // exception.
        co_return valueOrThrow(reply);
    } catch (...) {
        const QString text = textOf(std::current_exception());
        m_log.error(QStringLiteral("failed to get LAN IP: ") + text);
        co_return std::unexpected(text);
    }
}

Reply<qcore::FetchUrlResponse> QuorvelCoreService::fetchUrl(QString url, QString userAgent)
{
    const auto client = m_coreInterface->fgClient();
    qcore::FetchUrlRequest request;
    request.set_url(url.toStdString());
    request.set_useragent(userAgent.toStdString());
    // Asks the core to give up on the fetch after 30000 ms. The call's result is returned
    // unchanged for the caller to inspect.
    request.set_timeoutms(30000);
    const CallResult<qcore::FetchUrlResponse> reply = co_await client->fetchUrl(request);
    co_return reply;
}

QCoro::Task<CoreResult<>> QuorvelCoreService::startDeepSearch(QString tag)
{
    m_log.debug(QStringLiteral("starting deep search"));
    try {
        qcore::DeepSearchRequest request;
        request.set_tag(tag.toStdString());
        const auto client = m_coreInterface->bgClient();
        const CallResult<qcommon::Response> reply = co_await client->startDeepSearch(request);
        co_return replyRule(valueOrThrow(reply));
    } catch (...) {
        m_log.error(QStringLiteral("error starting deep search: ") + textOf(std::current_exception()));
        throw;
    }
}

// ---- streams ----

Stream<CoreStatus> QuorvelCoreService::watchStatus()
{
    QPointer<QuorvelCoreService> self(this);
    // The checks run at each listen, not when the stream is made. A core that is not initialised
    // yields a CoreNotInitializedError and then the end.
    return Stream<CoreStatus>([self](StreamSink<CoreStatus> sink) -> StreamSubscription {
        if (!self)
            return endNow(sink);
        if (!self->m_coreInterface->isInitialized()) {
            const Error notInitialized{CoreNotInitializedError()};
            return endNow(sink, &notInitialized);
        }
        self->startListeningStatus();
        return self->m_statusStream.stream().listen(std::move(sink));
    });
}

Stream<qcore::SystemInfo> QuorvelCoreService::watchStats()
{
    m_log.debug(QStringLiteral("watching stats"));
    std::shared_ptr<const CoreClient> client;
    try {
        // The client is taken when watchStats is called, so a failure throws from here, and the
        // stream stays bound to that client.
        client = m_coreInterface->bgClient();
    } catch (...) {
        m_log.error(QStringLiteral("error watching stats: ") + textOf(std::current_exception()));
        throw;
    }
    return cancelOnUnsubscribe<qcore::SystemInfo>([client](StreamHandlers<qcore::SystemInfo> handlers) {
        return client->getSystemInfoStream(qcommon::Empty(), std::move(handlers));
    });
}

Stream<std::optional<qcore::OutboundGroup>> QuorvelCoreService::watchGroup()
{
    using Item = std::optional<qcore::OutboundGroup>;
    QPointer<QuorvelCoreService> self(this);
    return Stream<Item>([self](StreamSink<Item> sink) -> StreamSubscription {
        if (!self)
            return endNow(sink);
        self->m_log.debug(QStringLiteral("watching group"));
        if (!self->m_coreInterface->isInitialized()) {
            self->m_log.debug(QStringLiteral("core is not initialized, returning empty group stream"));
            return endNow(sink);
        }
        try {
            const auto client = self->m_coreInterface->bgClient();
            auto groups = cancelOnUnsubscribe<qcore::OutboundGroupList>(
                [client](StreamHandlers<qcore::OutboundGroupList> handlers) {
                    return client->outboundsInfo(qcommon::Empty(), std::move(handlers));
                });
            return groups
                .map([](qcore::OutboundGroupList list) -> Item {
                    // An empty list becomes nullopt; otherwise only the first group is passed on.
                    if (list.items_size() == 0)
                        return std::nullopt;
                    // Moved, not copied: the group can hold tens of thousands of outbounds.
                    return std::move(*list.mutable_items(0));
                })
                .listen(std::move(sink));
        } catch (...) {
            const Error error(std::current_exception());
            self->m_log.error(QStringLiteral("error watching group: ") + error.toString());
            return endNow(sink, &error);
        }
    });
}

Stream<qcore::OutboundGroupList> QuorvelCoreService::watchActiveGroups()
{
    using Item = qcore::OutboundGroupList;
    QPointer<QuorvelCoreService> self(this);
    return Stream<Item>([self](StreamSink<Item> sink) -> StreamSubscription {
        if (!self)
            return endNow(sink);
        self->m_log.info(QStringLiteral("watching active groups"));
        if (!self->m_coreInterface->isInitialized()) {
            self->m_log.debug(QStringLiteral("core is not initialized, returning empty group stream"));
            return endNow(sink);
        }
        try {
            const auto client = self->m_coreInterface->bgClient();
            const auto relay = std::make_shared<ListRelay>(sink);
            // Seeds the listener with the cached list, or an empty one, so it gets a value before
            // the first reply arrives.
            relay->value(self->m_cachedActiveGroups ? self->m_cachedActiveGroups : std::make_shared<const Item>());
            StreamSink<Item> caching = sink;
            // Each new list becomes the cache, and the previous cache is let go, before the relay
            // passes it on. Errors reach the listener directly, while the end goes through the
            // relay so that it waits for pending copies.
            caching.onValue = [self, relay](Item list) {
                auto kept = std::make_shared<const Item>(std::move(list));
                if (self)
                    letGo(std::exchange(self->m_cachedActiveGroups, kept));
                relay->value(std::move(kept));
            };
            caching.onDone = [relay] { relay->done(); };
            auto listening = std::make_shared<StreamSubscription>(
                cancelOnUnsubscribe<Item>([client](StreamHandlers<Item> handlers) {
                    return client->mainOutboundsInfo(qcommon::Empty(), std::move(handlers));
                }).listen(std::move(caching)));
            // The relay is cancelled first, so copies in flight are freed rather than delivered,
            // and then the gRPC call is cancelled.
            return StreamSubscription([relay, listening] {
                relay->cancel();
                listening->cancel();
            });
        } catch (...) {
            const Error error(std::current_exception());
            self->m_log.error(QStringLiteral("error watching active groups: ") + error.toString());
            return endNow(sink, &error);
        }
    });
}

void QuorvelCoreService::startListeningStatus()
{
    // Connects to the platform status only once per service.
    if (m_listeningStatus)
        return;
    m_listeningStatus = true;
    connect(m_coreInterface.get(), &CoreInterface::managedStatusChanged, this,
            [this](const CoreStatus &status) { onPlatformStatus(status); });
    // The platform status replays its latest value to a new listener.
    onPlatformStatus(m_coreInterface->managedStatus());
}

void QuorvelCoreService::onPlatformStatus(const CoreStatus &status)
{
    const CoreStatus previous = m_lastPlatformStatus;
    m_lastPlatformStatus = status;
    CoreStatus toEmit = status;
    if (status.is<CoreStatus::Started>()) {
        // On entering Started, any earlier follow and any recorded failure are cleared. Until the
        // core reports, Starting is shown.
        if (!previous.is<CoreStatus::Started>()) {
            stopFollowingCore();
            m_pendingFailedStop.reset();
        }
        followCore();
        toEmit = m_lastCoreReportedStatus.value_or(CoreStatus::starting());
    } else {
        m_lastCoreReportedStatus.reset();
        stopFollowingCore();
        const auto *stopped = status.asStopped();
        // A plain Stopped from the platform after a recorded core failure is shown as that
        // failure, so its alert survives the service stopping. Example: the core reports a Stopped
        // with an alert, the service is stopped, and the platform's plain Stopped is replaced by
        // the alerted one.
        if (m_pendingFailedStop && stopped && !stopped->alert)
            toEmit = *m_pendingFailedStop;
        if (toEmit.is<CoreStatus::Stopped>())
            m_pendingFailedStop.reset();
    }
    emitStatus(toEmit);
}

void QuorvelCoreService::followCore()
{
    // Only one core-info subscription exists at a time.
    if (m_coreFollowSubscription)
        return;
    std::shared_ptr<const CoreClient> client;
    try {
        client = m_coreInterface->bgClient();
    } catch (...) {
        m_log.debug(QStringLiteral("core status stream error: ") + textOf(std::current_exception()));
        return;
    }
    // Callbacks check this number, so those of an older subscription are ignored.
    const quint64 generation = ++m_followGeneration;
    QPointer<QuorvelCoreService> self(this);
    auto ended = [self, generation] {
        if (!self || !self->m_coreFollowSubscription || self->m_followGeneration != generation)
            return;
        self->m_coreFollowSubscription.reset();
        // Retries after the follow-retry pause only while the platform still reports Started.
        if (!self->m_lastPlatformStatus.is<CoreStatus::Started>())
            return;
        QTimer::singleShot(self->m_followRetry, self.data(), [self] {
            if (self)
                self->followCore();
        });
    };
    StreamSink<qcore::CoreInfoResponse> sink;
    sink.onValue = [self](qcore::CoreInfoResponse report) {
        if (self)
            self->onCoreReport(report);
    };
    sink.onError = [self, ended](const Error &error) {
        if (self)
            self->m_log.debug(QStringLiteral("core status stream error: ") + error.toString());
        ended();
    };
    sink.onDone = ended;
    // Emplaced before listening because listen may end the stream at once. If ended() has already
    // reset it, or another follow has begun, the check below does not store the dead subscription.
    m_coreFollowSubscription.emplace();
    auto subscription =
        cancelOnUnsubscribe<qcore::CoreInfoResponse>([client](StreamHandlers<qcore::CoreInfoResponse> handlers) {
            return client->coreInfoListener(qcommon::Empty(), std::move(handlers));
        }).listen(std::move(sink));
    if (m_coreFollowSubscription && m_followGeneration == generation)
        *m_coreFollowSubscription = std::move(subscription);
}

void QuorvelCoreService::stopFollowingCore()
{
    // Bumped before cancelling, so callbacks fired by the cancel are ignored.
    ++m_followGeneration;
    if (m_coreFollowSubscription) {
        m_coreFollowSubscription->cancel();
        m_coreFollowSubscription.reset();
    }
}

void QuorvelCoreService::onCoreReport(const qcore::CoreInfoResponse &report)
{
    // Core reports count only while the platform reports Started.
    if (!m_lastPlatformStatus.is<CoreStatus::Started>())
        return;
    switch (knownOrZero(report.corestate())) {
    case qcore::STARTING:
        m_lastCoreReportedStatus = CoreStatus::starting();
        emitStatus(CoreStatus::starting());
        return;
    case qcore::WAITING:
    case qcore::STARTED:
    case qcore::NO_AVAILABLE_PROXIES:
    case qcore::HOT_RELOADING: {
        const CoreStatus status = CoreStatus::fromCoreInfo(report);
        m_lastCoreReportedStatus = status;
        emitStatus(status);
        return;
    }
    default:
        break;
    }
    const CoreStatus status = CoreStatus::fromCoreInfo(report);
    const auto *stopped = status.asStopped();
    // Among the other states, only a Stopped with an alert is acted on.
    if (!stopped || !stopped->alert)
        return;
    m_log.warning(QStringLiteral("core stopped with an error while its service is up: ") +
                  stopped->message.value_or(QString()));
    m_pendingFailedStop = status;
    emitStatus(status);
    QPointer<QuorvelCoreService> self(this);
    // Runs detached. The QPointer is passed as an argument, so it lives in the coroutine frame;
    // lambda captures would not outlive the first suspension.
    [](QPointer<QuorvelCoreService> service) -> QCoro::Task<void> {
        try {
            if (service)
                co_await service->m_coreInterface->stop();
        } catch (...) {
            if (service)
                service->m_log.warning(QStringLiteral("stopping the service of a failed core: ") +
                                       textOf(std::current_exception()));
        }
    }(self);
}

// ---- log listeners ----

void QuorvelCoreService::startListeningLogs(const QString &name, const std::shared_ptr<const CoreClient> &client)
{
    const qcore::LogLevel level = coreLogLevel(logLevelOption());
    const QString key = name + QStringLiteral("LogListener");
    // When the background client is the foreground one, the bg listener is removed so that the
    // same logs are not read twice.
    if (name == QStringLiteral("bg") && client == m_coreInterface->fgClient()) {
        stopListenSingle(key);
        return;
    }
    listenSingle<qcore::LogMessage>(key, [client, level] {
        return cancelOnUnsubscribe<qcore::LogMessage>([client, level](StreamHandlers<qcore::LogMessage> handlers) {
                   qcore::LogRequest request;
                   // The level is fixed when the listener opens; a later change to the option
                   // applies only when it is opened again.
                   request.set_level(level);
                   return client->logListener(request, std::move(handlers));
               })
            .map([](qcore::LogMessage record) {
                // Each record is logged under the logger for its type, at the mapped level, and
                // then passed on unchanged.
                coreLogFor(int(record.type()))
                    .log(getLogLevel(record.level()), QString::fromStdString(record.message()));
                return record;
            });
    });
}

void QuorvelCoreService::stopListenSingle(const QString &prefix)
{
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        // Matches by prefix. Each entry is moved out and erased before it is cancelled, so the map
        // is already consistent if the cancel re-enters it.
        if (it->first.startsWith(prefix)) {
            StreamSubscription subscription = std::move(it->second.subscription);
            it = m_subscriptions.erase(it);
            subscription.cancel();
        } else {
            ++it;
        }
    }
}

void QuorvelCoreService::clearSubscription(const QString &key, quint64 generation)
{
    auto found = m_subscriptions.find(key);
    // The generation check stops an older listener's end from removing a newer listener stored
    // under the same key.
    if (found == m_subscriptions.end() || found->second.generation != generation)
        return;
    StreamSubscription subscription = std::move(found->second.subscription);
    m_subscriptions.erase(found);
    subscription.cancel();
}

} // namespace wendrake
