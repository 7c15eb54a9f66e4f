/*
 * Shares one time base and one QTimer among looping decorations. subscribe adds an entry, and
 * retime picks the smallest requested interval, raises it to the frame load's interval and
 * restarts the timer only when that value changes. The timer runs only while the gates report the
 * app as seen and at least one subscription exists. Frame-load measuring is switched on and off
 * with the timer, and its level changes call retime again.
 */
#include "core/ambient/ambient_clock.h"

#include "core/ambient/ambient_gates.h"

#include <algorithm>

namespace wendrake {

AmbientClock &AmbientClock::instance()
{
    // Created on first use and never deleted, so a late unsubscribe still finds a live clock.
    static AmbientClock *clock = new AmbientClock();
    return *clock;
}

AmbientClock::AmbientClock() : m_start(std::chrono::steady_clock::now())
{
    connect(&m_timer, &QTimer::timeout, this, &AmbientClock::tick);
}

double AmbientClock::now() const
{
    if (m_time)
        return m_time();
    // Seconds since construction as a double, e.g. 1.5 after 1500 ms; a test time source replaces
    // it.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

AmbientClock::Unsubscribe AmbientClock::subscribe(std::function<void()> onTick)
{
    const quint64 id = m_nextId++;
    m_ticks.push_back(Entry{id, std::chrono::milliseconds(50), std::move(onTick)});
    retime();
    // The action removes by id, so calling it a second time finds nothing and does not retime.
    return [this, id] {
        const auto before = m_ticks.size();
        std::erase_if(m_ticks, [id](const Entry &e) { return e.id == id; });
        if (m_ticks.size() != before)
            retime();
    };
}

void AmbientClock::tick()
{
    // A copy: loops may come and go during a tick.
    const std::vector<Entry> ticks = m_ticks;
    for (const Entry &entry : ticks)
        if (entry.onTick)
            entry.onTick();
}

void AmbientClock::retime()
{
    // Connected lazily and only once, so from the first retime on every visibility change
    // re-evaluates the timer.
    if (!m_hooked) {
        m_hooked = true;
        connect(&AmbientGates::instance(), &AmbientGates::appSeenChanged, this, &AmbientClock::retime);
    }
    std::optional<std::chrono::milliseconds> wanted;
    if (AmbientGates::instance().appSeen() && !m_ticks.empty())
        wanted = std::min_element(m_ticks.begin(), m_ticks.end(), [](const Entry &a, const Entry &b) {
                     return a.interval < b.interval;
                 })->interval;
    // Measuring follows whether a timer is wanted, before the load's interval is read.
    measure(wanted.has_value());
    // E.g. subscriptions want 50 ms while the load asks for 100 ms: the timer runs every 100 ms.
    if (wanted && *wanted < m_load.interval())
        wanted = m_load.interval();
    // Equal values, including both empty, leave the running timer alone, so a tick is not pushed
    // back by a restart.
    if (wanted == m_running)
        return;
    m_timer.stop();
    if (wanted)
        m_timer.start(int(wanted->count()));
    m_running = wanted;
}

void AmbientClock::measure(bool on)
{
    if (on == m_measuring)
        return;
    m_measuring = on;
    if (on) {
        m_load.watch();
        m_levelConnection = connect(&m_load, &FrameLoad::levelChanged, this, &AmbientClock::retime);
    } else {
        disconnect(m_levelConnection);
        m_load.unwatch();
    }
}

void AmbientClock::resetForTest()
{
    m_ticks.clear();
    retime();
    m_load.resetForTest();
    m_time = {};
}

} // namespace wendrake
