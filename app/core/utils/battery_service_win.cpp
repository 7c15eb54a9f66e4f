/*
 * Reads the Windows battery through GetSystemPowerStatus, directly inside the coroutine. It maps
 * the flags and the AC line status onto a BatteryReading.
 */
#include "core/utils/battery_service.h"

#include <windows.h>

namespace wendrake {

namespace {

class WindowsBatteryService final : public BatteryService {
public:
    QCoro::Task<BatteryReading> read() override
    {
        using State = BatteryReading::State;
        SYSTEM_POWER_STATUS status{};
        BatteryReading reading;
        // 128: no system battery.
        if (!GetSystemPowerStatus(&status) || (status.BatteryFlag & 128) || status.BatteryFlag == 255)
            co_return reading;
        // A percentage above 100, such as 255, leaves the level empty.
        if (status.BatteryLifePercent <= 100)
            reading.level = status.BatteryLifePercent;
        // Flag bit 8 wins over the line status; on AC power, 100 % reads full and any other level
        // reads connected-not-charging, while any other line status stays unknown.
        if (status.BatteryFlag & 8)
            reading.state = State::charging;
        else if (status.ACLineStatus == 0)
            reading.state = State::discharging;
        else if (status.ACLineStatus == 1)
            reading.state = status.BatteryLifePercent == 100 ? State::full : State::connectedNotCharging;
        co_return reading;
    }
};

} // namespace

std::shared_ptr<BatteryService> platformBatteryService()
{
    return std::make_shared<WindowsBatteryService>();
}

} // namespace wendrake
