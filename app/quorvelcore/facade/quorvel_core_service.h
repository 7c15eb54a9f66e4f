#pragma once

#include "core/logger/logger.h"
#include "core/utils/stream.h"
#include "features/connection/model/connection_failure.h"
#include "quorvelcore/core_interface.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace wendrake {

class CoreRunningNotifier;

class ProviderContainer;

// A result whose failure is the text the caller shows or logs.
template <typename T = void> using CoreResult = std::expected<T, QString>;

// The one way the application reaches the core, whichever process runs it.
// Operations are functions returning tasks: nothing runs until they are called.
// Where an operation lets an exception escape, the task throws (GrpcError for
// failed calls).
class QuorvelCoreService : public QObject {
    Q_OBJECT
public:
    QuorvelCoreService(ProviderContainer &container, std::unique_ptr<CoreInterface> coreInterface,
                       QObject *parent = nullptr);
    ~QuorvelCoreService() override;

    CoreInterface &coreInterface() const { return *m_coreInterface; }
    const CoreStatus &currentStatus() const { return m_currentStatus; }

    QCoro::Task<void> init();
    QCoro::Task<CoreResult<>> setup();
    QCoro::Task<std::expected<void, ConnectionFailure>> start(QString configPath, QString name,
                                                              bool disableMemoryLimit);
    QCoro::Task<CoreResult<>> stop();
    QCoro::Task<CoreResult<>> restart(QString configPath, QString name, bool disableMemoryLimit);
    QCoro::Task<CoreResult<>> reload(QString configPath, QString name, bool disableMemoryLimit);
    QCoro::Task<CoreResult<>> changeOptions(SingboxConfigOption options);
    QCoro::Task<CoreResult<>> validateConfigByPath(QString configPath, QString tempPath);
    QCoro::Task<CoreResult<QString>> generateFullConfigByPath(QString configPath);
    QCoro::Task<CoreResult<>> selectOutbound(QString groupTag, QString outboundTag);
    QCoro::Task<CoreResult<>> urlTest(QString tag, QStringList tags);
    QCoro::Task<CoreResult<>> speedTest(QString tag, qint64 size, bool download);
    QCoro::Task<CoreResult<>> clearSpeedTests();
    QCoro::Task<CoreResult<qcore::LANIPResponse>> getLANIP();
    // The call itself; throws CoreNotInitializedError before set-up.
    Reply<qcore::FetchUrlResponse> fetchUrl(QString url, QString userAgent);
    QCoro::Task<CoreResult<>> startDeepSearch(QString tag);

    // The latest status first, then every later one. Fails its listener with
    // CoreNotInitializedError before a successful set-up.
    Stream<CoreStatus> watchStatus();
    // Throws CoreNotInitializedError before set-up.
    Stream<qcore::SystemInfo> watchStats();
    // Empty streams before set-up.
    Stream<std::optional<qcore::OutboundGroup>> watchGroup();
    Stream<qcore::OutboundGroupList> watchActiveGroups();

    void startListeningStatus();
    void startListeningLogs(const QString &name, const std::shared_ptr<const CoreClient> &client);
    // Keeps the stream's subscription under `key`, replacing a previous one.
    template <typename T> void listenSingle(const QString &key, const std::function<Stream<T>()> &maker);
    void stopListenSingle(const QString &prefix);
    bool hasSubscription(const QString &key) const { return m_subscriptions.contains(key); }

    static Level getLogLevel(qcore::LogLevel coreLevel);
    static qcore::LogLevel coreLogLevel(LogLevel appLevel);

    // The longest a stop is awaited, and the pause before following the core
    // again after its state stream ended; tests shorten them.
    void setTimings(std::chrono::milliseconds stopLimit, std::chrono::milliseconds followRetry);

private:
    void emitStatus(CoreStatus status);
    void onPlatformStatus(const CoreStatus &status);
    void followCore();
    void stopFollowingCore();
    void onCoreReport(const qcore::CoreInfoResponse &report);
    void bumpRestartSignal();
    LogLevel logLevelOption() const;
    void clearSubscription(const QString &key, quint64 generation);

    ProviderContainer &m_container;
    // Held, not looked up per status: a status can still arrive while the container winds down.
    std::shared_ptr<CoreRunningNotifier> m_coreRunning;
    std::unique_ptr<CoreInterface> m_coreInterface;
    const Logger &m_log;

    CoreStatus m_currentStatus;
    StreamController<CoreStatus> m_statusStream{{.replay = true}};
    struct Registered {
        quint64 generation = 0;
        StreamSubscription subscription;
    };
    std::map<QString, Registered> m_subscriptions;
    quint64 m_nextGeneration = 0;
    bool m_listeningClients = false;
    bool m_listeningStatus = false;
    std::shared_ptr<const qcore::OutboundGroupList> m_cachedActiveGroups;

    CoreStatus m_lastPlatformStatus;
    std::optional<CoreStatus> m_lastCoreReportedStatus;
    std::optional<CoreStatus> m_pendingFailedStop;
    std::optional<StreamSubscription> m_coreFollowSubscription;
    quint64 m_followGeneration = 0;

    std::chrono::milliseconds m_stopLimit{12'000};
    std::chrono::milliseconds m_followRetry{1'000};
};

template <typename T> void QuorvelCoreService::listenSingle(const QString &key, const std::function<Stream<T>()> &maker)
{
    stopListenSingle(key);
    const quint64 generation = ++m_nextGeneration;
    m_subscriptions[key] = Registered{generation, StreamSubscription()};
    QPointer<QuorvelCoreService> self(this);
    StreamSink<T> sink;
    sink.onError = [self, key, generation](const Error &error) {
        if (!self)
            return;
        const auto *grpcError = error.as<GrpcError>();
        if (grpcError && isCoreGoneError(grpcError->status()))
            self->m_log.debug(QStringLiteral("Stream closed, the core is not reachable: ") +
                              QString::fromStdString(grpcError->status().error_message()));
        else
            self->m_log.errorWith(QStringLiteral("Stream error: ") + error.toString(), error);
        self->clearSubscription(key, generation);
    };
    sink.onDone = [self, key, generation] {
        if (self)
            self->clearSubscription(key, generation);
    };
    StreamSubscription subscription = maker().listen(std::move(sink));
    // The stream may have ended while it was opened.
    auto found = m_subscriptions.find(key);
    if (found != m_subscriptions.end() && found->second.generation == generation)
        found->second.subscription = std::move(subscription);
}

} // namespace wendrake
