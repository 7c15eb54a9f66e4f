/*
 * Reads battery state from power-supply directories under one root, in sysfs form, and merges all
 * system batteries into one reading. read runs readTree on a QtConcurrent thread. readTree visits
 * every subdirectory and keeps those typed Battery whose scope is not Device. It averages their
 * valid capacities and merges their statuses in a fixed order of priority.
 */
#include "core/utils/sysfs_battery_service.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

namespace {

// A missing or unopenable attribute gives empty text, which matches none of the names compared
// below.
QString readAttribute(const QString &supply, const char *name)
{
    QFile file(supply + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Attributes are one short line; a larger read means this is not one.
    return QString::fromUtf8(file.read(64)).trimmed();
}

// Compares the exact status text, case included; any other text maps to unknown.
BatteryReading::State stateOf(const QString &status)
{
    using State = BatteryReading::State;
    if (status == QLatin1String("Charging"))
        return State::charging;
    if (status == QLatin1String("Discharging"))
        return State::discharging;
    if (status == QLatin1String("Full"))
        return State::full;
    if (status == QLatin1String("Not charging"))
        return State::connectedNotCharging;
    return State::unknown;
}

} // namespace

SysfsBatteryService::SysfsBatteryService(QString root, QObject *parent)
    : BatteryService(parent), m_root(std::move(root))
{
}

BatteryReading SysfsBatteryService::readTree(const QString &root)
{
    using State = BatteryReading::State;
    const QDir dir(root);
    int batteries = 0;
    int levels = 0;
    int levelSum = 0;
    bool charging = false, discharging = false, notCharging = false, allFull = true;
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString supply = dir.filePath(entry);
        // Device-scope batteries are skipped, so only supplies with another scope or none are
        // counted.
        if (readAttribute(supply, "type") != QLatin1String("Battery") ||
            readAttribute(supply, "scope") == QLatin1String("Device"))
            continue;
        ++batteries;
        bool ok = false;
        const int capacity = readAttribute(supply, "capacity").toInt(&ok);
        // A capacity that is not a number or lies outside 0–100 still counts the battery but adds
        // nothing to the level.
        if (ok && capacity >= 0 && capacity <= 100) {
            levelSum += capacity;
            ++levels;
        }
        const State state = stateOf(readAttribute(supply, "status"));
        charging |= state == State::charging;
        discharging |= state == State::discharging;
        notCharging |= state == State::connectedNotCharging;
        // allFull starts true and any battery that is not full clears it.
        allFull &= state == State::full;
    }
    BatteryReading reading;
    // With no batteries the reading stays unknown and has no level.
    if (batteries == 0)
        return reading;
    if (levels > 0)
        reading.level = (levelSum + levels / 2) / levels;
    // One charging battery makes the whole reading charging, even while another discharges; full
    // needs every battery full.
    reading.state = charging      ? State::charging
                    : discharging ? State::discharging
                    : allFull     ? State::full
                    : notCharging ? State::connectedNotCharging
                                  : State::unknown;
    return reading;
}

QCoro::Task<BatteryReading> SysfsBatteryService::read()
{
    // Some firmware answers battery reads slowly; keep them off the event loop.
    co_return co_await QtConcurrent::run(&SysfsBatteryService::readTree, m_root);
}

std::shared_ptr<BatteryService> platformBatteryService()
{
    // A SysfsBatteryService built with its default root.
    return std::make_shared<SysfsBatteryService>();
}

} // namespace wendrake
