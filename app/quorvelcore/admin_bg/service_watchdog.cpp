/*
 * Runs check on each timeout of a QTimer. start and stop reset the shared failure count, the
 * overlap flag and the generation, so a Status reply that arrives after a stop or a new start is
 * dropped.
 */
#include "quorvelcore/admin_bg/service_watchdog.h"

#include <QPointer>

namespace wendrake {

ServiceWatchdog::ServiceWatchdog(QObject *parent) : ServiceWatchdog(Timing{}, parent)
{
}

ServiceWatchdog::ServiceWatchdog(Timing timing, QObject *parent) : QObject(parent), m_timing(timing)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
}

void ServiceWatchdog::start(QuorvelAdminBGClient admin)
{
    stop();
    m_admin = std::move(admin);
    m_timer.start(m_timing.interval);
}

void ServiceWatchdog::stop()
{
    m_timer.stop();
    m_admin.reset();
    m_failures = 0;
    m_checking = false;
    ++m_generation; // a check still waiting reports nothing
}

QCoro::Task<void> ServiceWatchdog::check()
{
    if (m_checking || !m_admin)
        co_return;
    m_checking = true;
    const quint64 generation = m_generation;
    const QuorvelAdminBGClient admin = *m_admin;
    CallOptions limit;
    limit.timeout = m_timing.statusLimit;
    const qcommon::Empty empty;
    QPointer<ServiceWatchdog> self(this);
    auto reply = co_await admin.status(empty, limit);
    // The reply is stale when the watchdog was destroyed or when stop ran during the await. stop
    // has already cleared m_checking, so nothing is left to undo.
    if (!self || generation != m_generation)
        co_return;
    m_checking = false;
    if (reply) {
        m_failures = 0;
        if (reply->message() == "stopped") {
            stop();
            emit lost(QString::fromUtf8(restartedText), false);
        }
        co_return;
    }
    // One failed call is tolerated. Only two failed checks with no success between them report the
    // loss.
    if (++m_failures >= 2) {
        stop();
        emit lost(QString::fromUtf8(stoppedText), true);
    }
}

} // namespace wendrake
