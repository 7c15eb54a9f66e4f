#pragma once

#include "core/ambient/frame_load.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

// One time base and one periodic timer for every looping decoration. The timer runs only while a
// loop is subscribed and the application can be seen; its interval is stretched when the frame
// load rises.
class AmbientClock : public QObject {
    Q_OBJECT
public:
    using Unsubscribe = std::function<void()>;
    using TimeSource = std::function<double()>;

    static AmbientClock &instance();

    // Every subscription asks for 50 ms; the returned action removes exactly this subscription.
    Unsubscribe subscribe(std::function<void()> onTick);
    // Seconds since the clock was first used.
    double now() const;

    FrameLoad &load() { return m_load; }
    // The running timer's interval, none while it is stopped.
    std::optional<std::chrono::milliseconds> runningInterval() const { return m_running; }
    bool measuring() const { return m_measuring; }
    std::size_t subscriptions() const { return m_ticks.size(); }

    // Calls every subscription once, as a timer tick does.
    void tick();

    // Tests hold the time; an empty source restores the stopwatch.
    void setTimeSource(TimeSource source) { m_time = std::move(source); }
    // Back to the start state (tests only).
    void resetForTest();

private:
    AmbientClock();
    void retime();
    void measure(bool on);

    struct Entry {
        quint64 id;
        std::chrono::milliseconds interval;
        std::function<void()> onTick;
    };

    std::chrono::steady_clock::time_point m_start;
    TimeSource m_time;
    std::vector<Entry> m_ticks;
    quint64 m_nextId = 1;
    FrameLoad m_load;
    QTimer m_timer;
    std::optional<std::chrono::milliseconds> m_running;
    bool m_measuring = false;
    bool m_hooked = false;
    QMetaObject::Connection m_levelConnection;
};

} // namespace wendrake
