#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/utils/throttler.h"
#include "features/proxy/model/outbound_info_card.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace wendrake {

// The clocks of the active-proxy notifiers; tests replace them.
struct ActiveProxyClocks {
    // The throttle of the delay test.
    Throttler::Clock steady = &std::chrono::steady_clock::now;
    // The card's waits.
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
};
extern const Provider<ActiveProxyClocks> activeProxyClocksProvider;

// The outbound that carries the traffic now, with the three commands of the home screen's pill.
class ActiveProxyNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ActiveProxyNotifier)
public:
    using State = AsyncValue<qcore::OutboundInfo>;

    explicit ActiveProxyNotifier(ProviderContainer &container);

    const State &state() const { return m_state; }

    // Hands the test to the 1 s throttle and returns at once. A failure is logged and shown as an
    // error toast; it never reaches the uncaught-error handler.
    void urlTest();
    QCoro::Task<void> switchToLowest(QString groupTag);
    QCoro::Task<void> uploadTest();

    // The running throttled test, for tests to wait on; none when none runs.
    bool testRunning() const { return m_testsRunning > 0; }

private:
    void rebuild();
    QCoro::Task<void> runUrlTest();
    void showErrorToast(const QString &key);

    QPointer<ProviderContainer> m_container;
    Throttler m_throttler;
    std::vector<Subscription> m_inputs;
    State m_state;
    int m_testsRunning = 0;
};

// The status card's connection path, with the hop's wait turned into slow (15 s) and failed
// (60 s); rebuilds itself at those marks.
class ActiveProxyCard : public Notifier {
    Q_OBJECT
public:
    explicit ActiveProxyCard(ProviderContainer &container);

    const std::optional<ActiveProxyCardData> &state() const { return m_state; }
    QDateTime now() const;
    // The time until the next mark, while one is pending.
    std::optional<std::chrono::milliseconds> untilNextMark() const;
    // Builds again (what the mark's timer does).
    void rebuild();

private:
    QPointer<ProviderContainer> m_container;
    std::vector<Subscription> m_inputs;
    std::optional<ActiveProxyCardData> m_state;
    struct Wait {
        QString key;
        QDateTime since;
    };
    std::optional<Wait> m_wait;
    QTimer m_mark;
};

// Both live as long as the program.
extern const Provider<std::shared_ptr<ActiveProxyNotifier>> activeProxyNotifierProvider;
extern const Provider<std::shared_ptr<ActiveProxyCard>> activeProxyCardProvider;

} // namespace wendrake
