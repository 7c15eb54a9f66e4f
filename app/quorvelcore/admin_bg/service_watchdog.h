#pragma once

// Watches an attached elevated service: a Status call every interval while
// the connection runs on it. A "stopped" answer, or a second failed check in a
// row, declares the service lost; a check never overlaps the previous one.

#include "quorvelcore/core_clients.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

namespace wendrake {

class ServiceWatchdog : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds interval{2000};
        std::chrono::milliseconds statusLimit{5000};
    };

    explicit ServiceWatchdog(QObject *parent = nullptr);
    ServiceWatchdog(Timing timing, QObject *parent = nullptr);

    // Starts over with a failure count of 0.
    void start(QuorvelAdminBGClient admin);
    void stop();
    bool isRunning() const { return m_admin.has_value(); }
    int failures() const { return m_failures; }

    static constexpr const char *restartedText = "The VPN service restarted, and the VPN stopped with it.";
    static constexpr const char *stoppedText = "The VPN service stopped unexpectedly.";

signals:
    // Once per start; the watchdog is stopped by then. `stopEngine`: the
    // service's core should be stopped as well.
    void lost(const QString &text, bool stopEngine);

private:
    QCoro::Task<void> check();

    Timing m_timing;
    QTimer m_timer;
    std::optional<QuorvelAdminBGClient> m_admin;
    int m_failures = 0;
    bool m_checking = false;
    quint64 m_generation = 0;
};

} // namespace wendrake
