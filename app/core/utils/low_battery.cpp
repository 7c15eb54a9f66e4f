/*
 * Watches the battery for the low state. start connects to the service's change signal, starts the
 * poll timer and checks at once. Each check launches runCheck with a new generation. Only the
 * newest result, taken while the watch is active and differing from the current value, is logged
 * and signalled.
 */
#include "core/utils/low_battery.h"

#include "core/logger/logger.h"

namespace wendrake {

namespace {

Logger &loggy()
{
    return appLogger(QStringLiteral("LowBattery"));
}

} // namespace

// The platform's service, polled every 60 seconds.
LowBatteryWatch::LowBatteryWatch(QObject *parent)
    : LowBatteryWatch(platformBatteryService(), std::chrono::seconds(60), parent)
{
}

LowBatteryWatch::LowBatteryWatch(std::shared_ptr<BatteryService> service, std::chrono::milliseconds interval,
                                 QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &LowBatteryWatch::check);
}

LowBatteryWatch::~LowBatteryWatch()
{
    // Stopping here disconnects and marks the watch inactive; checks still running hold a
    // QPointer, which becomes null.
    stop();
}

bool LowBatteryWatch::isLow(const BatteryReading &reading)
{
    // Example: discharging at 3 % is low; 0 %, 5 %, an unknown level or charging at 2 % are not.
    return reading.state == BatteryReading::State::discharging && reading.level && *reading.level >= 1 &&
           *reading.level <= 4;
}

void LowBatteryWatch::start()
{
    // A second start does nothing, and a watch without a service never starts.
    if (m_active || !m_service)
        return;
    m_active = true;
    m_subscription = connect(m_service.get(), &BatteryService::stateChanged, this, &LowBatteryWatch::check);
    m_timer.start();
    check();
}

void LowBatteryWatch::stop()
{
    m_active = false;
    disconnect(m_subscription);
    m_timer.stop();
}

void LowBatteryWatch::check()
{
    // The new generation makes every check still running stale; the shared_ptr copy keeps the
    // service alive until its read ends.
    runCheck(QPointer<LowBatteryWatch>(this), m_service, ++m_generation);
}

QCoro::Task<void> LowBatteryWatch::runCheck(QPointer<LowBatteryWatch> self, std::shared_ptr<BatteryService> service,
                                            quint64 generation)
{
    bool low = false;
    try {
        low = isLow(co_await service->read());
    } catch (...) {
        low = false; // an unreadable battery is not a low one
    }
    // A later check overtakes this one; a stopped watch takes no more results.
    if (!self || !self->m_active || generation != self->m_generation || low == self->m_low)
        co_return;
    loggy().info(low ? QStringLiteral("battery low: endless animations stop") : QStringLiteral("battery fine again"));
    self->m_low = low;
    emit self->lowChanged();
}

} // namespace wendrake
