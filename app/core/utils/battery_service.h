#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace wendrake {

struct BatteryReading {
    enum class State { unknown, charging, discharging, full, connectedNotCharging };
    State state = State::unknown;
    // Percent; none without a battery or when the system will not say.
    std::optional<int> level;
    bool operator==(const BatteryReading &) const = default;
};

// The platform's battery: a reading on request, and a signal when the system reports
// a change (where it can; otherwise watchers poll).
class BatteryService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // May throw; a failed read counts as "not low" for its callers.
    virtual QCoro::Task<BatteryReading> read() = 0;

signals:
    void stateChanged();
};

std::shared_ptr<BatteryService> platformBatteryService();

} // namespace wendrake
