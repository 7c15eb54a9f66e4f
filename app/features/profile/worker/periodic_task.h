#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace wendrake {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct PeriodicTaskSettings {
    QString name;
    std::chrono::milliseconds interval{std::chrono::seconds(900)};
    // A run still going after this is no longer waited for.
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};
    std::chrono::milliseconds minCycle{std::chrono::seconds(300)};
    std::chrono::milliseconds longestSleep{std::chrono::seconds(10800)};
};

namespace periodicdetail {
// One run: when it started and how it ended.
class Run : public QObject {
    Q_OBJECT
public:
    std::chrono::system_clock::time_point start;
    bool finished = false;
    bool succeeded = false;
    void finish(bool ok)
    {
        finished = true;
        succeeded = ok;
        emit done();
    }
signals:
    void done();
};
} // namespace periodicdetail

// Runs a task now and then again once the interval has passed since the start of the last
// finished run, looking every half interval. A failed run, and one that outlives the time-out,
// lets the next run start once the time-out has passed since its start. Status lives in memory.
class PeriodicTask : public QObject {
    Q_OBJECT
public:
    // The error side is the task's failure.
    using Task = std::function<QCoro::Task<std::expected<void, QString>>()>;

    // Refuses an interval shorter than twice the minimum cycle.
    static std::expected<std::unique_ptr<PeriodicTask>, QString> create(PeriodicTaskSettings settings, Task task,
                                                                        WallClock clock);

    const PeriodicTaskSettings &settings() const { return m_settings; }
    // The pause between two looks: half the interval, within the minimum cycle and the longest sleep.
    std::chrono::milliseconds sleep() const;
    bool started() const { return m_started; }
    // A run that started less than the time-out ago and has not ended.
    bool busy() const;

    // Runs at once, then looks on its own.
    void start();
    // Runs now and waits for the run; false when a run is going or the loop is not started (nothing
    // happens then).
    QCoro::Task<bool> trigger();
    // Ends the loop and waits for a run that is still awaited.
    QCoro::Task<void> stop();
    // One look: starts a run when one is due. The loop's timer calls it.
    void look();

private:
    PeriodicTask(PeriodicTaskSettings settings, Task task, WallClock clock);
    bool due() const;
    std::shared_ptr<periodicdetail::Run> launch();
    static QCoro::Task<void> runOnce(Task task, std::shared_ptr<periodicdetail::Run> run);
    static QCoro::Task<void> waitFor(std::shared_ptr<periodicdetail::Run> run);

    PeriodicTaskSettings m_settings;
    Task m_task;
    WallClock m_clock;
    QTimer m_timer;
    bool m_started = false;
    std::shared_ptr<periodicdetail::Run> m_last;
};

} // namespace wendrake
