#pragma once

// Watches the event loop with a short timer: the longest stretch between two ticks, and how much of
// such a stretch this thread spent running. Time the scheduler gave to other processes on a busy
// machine lengthens a stretch but is not work that blocked the loop.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace wendrake::test {

class LoopGapDetector {
public:
    explicit LoopGapDetector(int intervalMs = 5)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_wall.start();
        m_cpu = threadCpuMs();
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    qint64 longestGapMs() const { return m_longestGap; }
    double longestBusyMs() const { return m_longestBusy; }

private:
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    void tick()
    {
        m_longestGap = std::max(m_longestGap, m_wall.restart());
        const double now = threadCpuMs();
        m_longestBusy = std::max(m_longestBusy, now - m_cpu);
        m_cpu = now;
    }

    QTimer m_timer;
    QElapsedTimer m_wall;
    double m_cpu = 0;
    qint64 m_longestGap = 0;
    double m_longestBusy = 0;
};

} // namespace wendrake::test
