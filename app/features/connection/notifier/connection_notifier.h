#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/connection/data/connection_repository.h"
#include "features/connection/model/connection_status.h"

#include <QDateTime>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace wendrake {

// The in-flight guard of connects: one at a time, a second is dropped; a reset lets a new one in
// and the old one no longer clears the guard when it ends.
class SingleCall {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit SingleCall(std::chrono::milliseconds staleAfter = std::chrono::seconds(25), Clock clock = {});

    bool inFlight() const { return m_inFlight; }
    bool isStale() const;
    void reset();
    // True when skipped because another call is in flight.
    QCoro::Task<bool> run(std::function<QCoro::Task<void>()> action);

    // The two halves of run() for an owner that awaits its own member: begin() gives the token
    // that finish() needs; none when a call is already in flight.
    std::optional<int> begin();
    void finish(int token);

private:
    std::chrono::steady_clock::time_point now() const;

    std::chrono::milliseconds m_staleAfter;
    Clock m_clock;
    bool m_inFlight = false;
    std::optional<std::chrono::steady_clock::time_point> m_startedAt;
    int m_generation = 0;
};

// Pauses of the connection state machine; tests shorten them.
struct ConnectionTimings {
    std::chrono::milliseconds staleStart{25'000};
    // The pause before start-up attempt n is this times (n - 1).
    std::chrono::milliseconds restoreRetryUnit{3'000};
    // The pause before following the status again after its stream broke off.
    std::chrono::milliseconds statusRetry{1'000};
    bool operator==(const ConnectionTimings &) const = default;
};
extern const Provider<ConnectionTimings> connectionTimingsProvider;

// The connection state machine: one status that screens, tray and badge follow.
class ConnectionNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ConnectionNotifier)
    Q_PROPERTY(QString status READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY stateChanged)
public:
    using State = AsyncValue<ConnectionStatus, ConnectionFailure>;

    ConnectionNotifier(ProviderContainer &container, std::shared_ptr<ConnectionRepository> repository,
                       ConnectionTimings timings);
    ~ConnectionNotifier() override;

    const State &state() const { return m_state; }
    bool isRunning() const;
    QString statusText() const;
    bool restoring() const { return m_restoring; }

    Q_INVOKABLE void toggle() { toggleConnection(); }
    QCoro::Task<void> toggleConnection();
    // Connects whatever the status says, as a start by the user.
    QCoro::Task<void> startConnection();
    QCoro::Task<void> reconnect(std::optional<ProfileEntity> profile);
    QCoro::Task<void> abortConnection();
    QCoro::Task<void> restoreConnectionOnStartup();

    static std::chrono::milliseconds startupConnectRetryDelay(int attempt, std::chrono::milliseconds unit);

private:
    void listenStatus();
    void onStatus(const ConnectionStatus &status);
    void onStatusError(const Error &error);
    void setState(State state);
    QCoro::Task<std::optional<ConnectionFailure>> connectNow(bool reportFailure, bool showWindowOnFailure);
    QCoro::Task<std::optional<ConnectionFailure>> connectThrottled(int generation, bool reportFailure,
                                                                   bool showWindowOnFailure);
    QCoro::Task<std::optional<ConnectionFailure>> ensureConfig(ProfileEntity profile);
    QCoro::Task<void> disconnectNow();
    QCoro::Task<void> restoreWithRetries();
    void settleBrokenRestore(const ConnectionFailure &failure, bool last);
    QCoro::Task<void> storeStartedByUser(bool value);
    QCoro::Task<void> showAlert(ConnectionFailure failure);

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<ConnectionRepository> m_repository;
    ConnectionTimings m_timings;
    State m_state;
    bool m_restoring = false;
    int m_connectGeneration = 0;
    SingleCall m_connectCall;
    Subscription m_activeProfile;
    std::optional<ProfileEntity> m_lastProfile;
    StreamSubscription m_statusSubscription;
    bool m_statusEnded = false;
    // The current listening has delivered a status: it was live.
    bool m_statusDelivered = false;
};

bool isRunningStatus(const ConnectionStatus &status);
bool isActiveStatus(const ConnectionStatus &status);

extern const Provider<std::shared_ptr<ConnectionNotifier>> connectionNotifierProvider;
// True while the core runs: connected, waiting, without available proxies or hot reloading.
extern const Provider<bool> serviceRunningProvider;

} // namespace wendrake
