/*
 * Tests LowBatteryWatch and SysfsBatteryService against a fake power-supply tree in a temporary
 * directory. FakeSysfs writes one folder per supply with one newline-ended file per attribute;
 * readTree turns a root into a BatteryReading and isLow decides from that reading. The table pins
 * the threshold and which supplies count, and the watch test checks that start runs a first check,
 * that stateChanged and the periodic timer cause rechecks, that stop ends both, and that each flip
 * is logged once.
 */
#include "core/utils/low_battery.h"
#include "core/utils/sysfs_battery_service.h"

#include "core/logger/logger.h"
#include "support/test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace std::chrono_literals;

namespace {

// A power-supply tree as the kernel lays it out.
class FakeSysfs {
public:
    // Creates the supply folder with its parents, then one file per attribute ending in a newline
    // as the kernel shows it.
    void supply(const QString &name, const std::map<QString, QByteArray> &attributes)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        for (const auto &[key, value] : attributes)
            test::writeFile(path + QLatin1Char('/') + key, value + "\n");
    }
    // Overwrites one attribute of a supply, so the next read sees the new value.
    void set(const QString &name, const QString &key, const QByteArray &value)
    {
        test::writeFile(m_dir.filePath(name) + QLatin1Char('/') + key, value + "\n");
    }
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Builds a fresh tree for each call, so table rows never see each other's supplies.
bool lowFor(const std::function<void(FakeSysfs &)> &build)
{
    FakeSysfs sysfs;
    build(sysfs);
    return LowBatteryWatch::isLow(SysfsBatteryService::readTree(sysfs.root()));
}

// Writes a battery supply with the type, capacity and status attributes.
void battery(FakeSysfs &s, const char *name, const QByteArray &capacity, const QByteArray &status)
{
    s.supply(QString::fromUtf8(name), {{"type", "Battery"}, {"capacity", capacity}, {"status", status}});
}

} // namespace

TEST(LowBattery, ReadingsTable)
{
    // The rows pin the rule: discharging at 1 to 4 percent is low, while 5 percent and 0 percent
    // are not; charging, not charging, a missing or unreadable capacity, a mains-only tree and an
    // empty tree are not low.
    struct Case {
        const char *what;
        std::function<void(FakeSysfs &)> build;
        bool low;
    } cases[] = {
        {"5 % discharging", [](FakeSysfs &s) { battery(s, "BAT0", "5", "Discharging"); }, false},
        {"4 % discharging", [](FakeSysfs &s) { battery(s, "BAT0", "4", "Discharging"); }, true},
        {"1 % discharging", [](FakeSysfs &s) { battery(s, "BAT0", "1", "Discharging"); }, true},
        {"0 % discharging", [](FakeSysfs &s) { battery(s, "BAT0", "0", "Discharging"); }, false},
        {"4 % charging", [](FakeSysfs &s) { battery(s, "BAT0", "4", "Charging"); }, false},
        {"4 % not charging", [](FakeSysfs &s) { battery(s, "BAT0", "4", "Not charging"); }, false},
        {"no capacity",
         [](FakeSysfs &s) {
             s.supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}});
         },
         false},
        {"garbage capacity", [](FakeSysfs &s) { battery(s, "BAT0", "lots", "Discharging"); }, false},
        {"mains only",
         [](FakeSysfs &s) {
             s.supply("AC", {{"type", "Mains"}, {"online", "1"}});
         },
         false},
        {"nothing", [](FakeSysfs &) {}, false},
        {"a mouse's battery does not count",
         [](FakeSysfs &s) {
             battery(s, "BAT0", "60", "Discharging");
             // A battery with scope Device is left out, so only BAT0 at 60 counts.
             s.supply("hid-mouse-battery",
                      {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "2"}, {"status", "Discharging"}});
         },
         false},
        {"two batteries: their mean",
         [](FakeSysfs &s) {
             // The mean of 2 and 5 is 3.5, under 5, so the pair reads low although BAT1 alone
             // would not.
             battery(s, "BAT0", "2", "Discharging");
             battery(s, "BAT1", "5", "Discharging");
         },
         true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lowFor(c.build), c.low) << c.what;
    // A missing root reads as no battery.
    EXPECT_EQ(SysfsBatteryService::readTree(QStringLiteral("/nonexistent/power_supply")), BatteryReading{});
}

TEST(LowBattery, WatchFollowsTheBattery)
{
    logroot::setLevel(Level::ALL);
    QStringList lines;
    // The sink keeps only this logger's records, as level short name and message, to count each
    // transition.
    const int sink = logroot::subscribe([&](const LogRecord &r) {
        if (r.loggerName == QLatin1String("app.LowBattery"))
            lines << shortName(r.level) + QLatin1Char(' ') + r.message;
    });

    FakeSysfs sysfs;
    battery(sysfs, "BAT0", "4", "Discharging");
    sysfs.supply("AC", {{"type", "Mains"}, {"online", "0"}});
    // One service serves both watches in turn, and both read the same tree.
    auto service = std::make_shared<SysfsBatteryService>(sysfs.root());
    // A check may answer before the event loop runs again, so wait for counts, not for the next signal.
    auto reach = [](QSignalSpy &spy, int count) { return QTest::qWaitFor([&] { return spy.count() >= count; }, 2000); };

    {
        // No timer within the test's time: only the first check and state events count.
        LowBatteryWatch watch(service, std::chrono::hours(1));
        // The one-hour interval keeps the timer from firing during this block, so every change
        // here comes from start or from the signal.
        QSignalSpy changed(&watch, &LowBatteryWatch::lowChanged);
        EXPECT_FALSE(watch.low()); // false until the first check answers
        watch.start();
        ASSERT_TRUE(reach(changed, 1));
        EXPECT_TRUE(watch.low());

        sysfs.set("BAT0", "status", "Charging");
        // Emitting the service's own signal makes the watch read the tree again; with status now
        // Charging, low turns false.
        emit service->stateChanged();
        ASSERT_TRUE(reach(changed, 2));
        EXPECT_FALSE(watch.low());

        // Once stopped it follows nothing.
        watch.stop();
        sysfs.set("BAT0", "status", "Discharging");
        emit service->stateChanged();
        // After stop the signal causes no recheck: the count stays at two although the tree would
        // read low again.
        QTest::qWait(100);
        EXPECT_EQ(changed.count(), 2);
        EXPECT_FALSE(watch.low());
    }
    {
        // The periodic check finds a change that no event announced.
        LowBatteryWatch watch(service, 20ms);
        QSignalSpy changed(&watch, &LowBatteryWatch::lowChanged);
        watch.start();
        ASSERT_TRUE(reach(changed, 1));
        sysfs.set("BAT0", "capacity", "50");
        ASSERT_TRUE(reach(changed, 2));
        EXPECT_FALSE(watch.low());
    }

    logroot::unsubscribe(sink);
    const QString low = QStringLiteral("info battery low: endless animations stop");
    const QString fine = QStringLiteral("info battery fine again");
    // Four lines for four flips: low then fine from the first watch and again from the second; the
    // stopped watch added nothing.
    EXPECT_EQ(lines, (QStringList{low, fine, low, fine}));
}
