/*
 * Drives one task on a loop. create checks the settings, the QTimer fires look every sleep(), and
 * look launches a run whenever due allows it. Each run is a Run object stored in m_last before the
 * task starts, so busy and due judge from its start time and outcome. runOnce marks the run
 * finished and emits done, which trigger and stop await through waitFor.
 */
#include "features/profile/worker/periodic_task.h"

#include "core/crash/uncaught_error_hooks.h"

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace wendrake {

std::expected<std::unique_ptr<PeriodicTask>, QString> PeriodicTask::create(PeriodicTaskSettings settings, Task task,
                                                                          WallClock clock)
{
    // Example: a 900 s interval with a 300 s minimum cycle passes; a 500 s interval is refused.
    if (settings.interval < 2 * settings.minCycle)
        return std::unexpected(QStringLiteral("interval %1 ms of \"%2\" is shorter than twice the minimum cycle")
                                   .arg(settings.interval.count())
                                   .arg(settings.name));
    if (!clock)
        clock = [] { return std::chrono::system_clock::now(); };
    return std::unique_ptr<PeriodicTask>(new PeriodicTask(std::move(settings), std::move(task), std::move(clock)));
}

PeriodicTask::PeriodicTask(PeriodicTaskSettings settings, Task task, WallClock clock)
    : m_settings(std::move(settings)), m_task(std::move(task)), m_clock(std::move(clock))
{
    m_timer.setInterval(sleep());
    connect(&m_timer, &QTimer::timeout, this, &PeriodicTask::look);
}

std::chrono::milliseconds PeriodicTask::sleep() const
{
    // Example: 900 s gives 450 s, and a 10 h interval gives 5 h, capped at the 3 h longest sleep.
    return std::clamp(m_settings.interval / 2, m_settings.minCycle, m_settings.longestSleep);
}

bool PeriodicTask::busy() const
{
    // A run past the time-out no longer counts as busy, so trigger and stop stop waiting for it.
    return m_last && !m_last->finished && m_clock() - m_last->start < m_settings.timeout;
}

bool PeriodicTask::due() const
{
    if (!m_last)
        return true;
    // With a 900 s interval and a 300 s time-out: a run started at t that succeeded makes the next
    // run due at t+900 s. A failed or unfinished run makes it due at t+300 s, even while that run
    // is still going.
    const auto since = m_clock() - m_last->start;
    if (m_last->finished && m_last->succeeded)
        return since >= m_settings.interval;
    return since >= m_settings.timeout;
}

void PeriodicTask::start()
{
    if (m_started)
        return;
    m_started = true;
    m_timer.start();
    look();
}

void PeriodicTask::look()
{
    if (m_started && due())
        launch();
}

std::shared_ptr<periodicdetail::Run> PeriodicTask::launch()
{
    auto run = std::make_shared<periodicdetail::Run>();
    run->start = m_clock();
    // Stored before the task starts, so a look during the run already sees it.
    m_last = run;
    launchDetached(runOnce(m_task, run));
    return run;
}

QCoro::Task<void> PeriodicTask::runOnce(Task task, std::shared_ptr<periodicdetail::Run> run)
{
    bool ok = false;
    try {
        const std::expected<void, QString> result = co_await task();
        ok = result.has_value();
    } catch (...) {
        ok = false;
    }
    run->finish(ok);
}

QCoro::Task<void> PeriodicTask::waitFor(std::shared_ptr<periodicdetail::Run> run)
{
    // Checked first, because done may have been emitted before the wait begins.
    if (!run->finished)
        co_await qCoro(run.get(), &periodicdetail::Run::done);
}

QCoro::Task<bool> PeriodicTask::trigger()
{
    // due is not consulted, so a trigger can run well before the interval has passed.
    if (!m_started || busy())
        co_return false;
    co_await waitFor(launch());
    co_return true;
}

QCoro::Task<void> PeriodicTask::stop()
{
    // Cleared first, so a look that is still pending launches nothing while stop waits.
    m_started = false;
    m_timer.stop();
    if (busy())
        co_await waitFor(m_last);
}

} // namespace wendrake
