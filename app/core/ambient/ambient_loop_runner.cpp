/*
 * Turns the shared ambient clock into a phase in [0, 1) for one loop declared in QML. The runner
 * subscribes to the clock only while it is running and only after its component has completed;
 * each tick recomputes the phase from the clock time and the period and emits only when it
 * changes. attachAmbientWindow gives the clock's frame load a timing source for a window.
 */
#include "core/ambient/ambient_loop_runner.h"

#include "core/ambient/ambient_clock.h"
#include "core/ambient/frame_timing_source.h"

#include <QQuickWindow>

#include <cmath>

namespace wendrake {

AmbientLoopRunner::AmbientLoopRunner(QObject *parent) : QObject(parent) {}

AmbientLoopRunner::~AmbientLoopRunner()
{
    // Drops the subscription so the clock never calls tick on a destroyed runner.
    unsubscribe();
}

void AmbientLoopRunner::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
    // Before completion only the flag is kept; componentComplete subscribes if it is still set.
    if (!m_complete)
        return;
    if (running)
        subscribe();
    else
        unsubscribe();
}

void AmbientLoopRunner::subscribe()
{
    if (m_unsubscribe)
        return;
    // Ticks at once, so the phase is current without waiting for the first timer tick.
    tick();
    m_unsubscribe = AmbientClock::instance().subscribe([this] { tick(); });
}

void AmbientLoopRunner::unsubscribe()
{
    // The member is cleared before the action runs, so a re-entrant call finds nothing to remove.
    if (auto unsubscribe = std::exchange(m_unsubscribe, nullptr))
        unsubscribe();
}

void AmbientLoopRunner::setPeriod(double period)
{
    // Rejects zero, negative and NaN periods, since each comparison with NaN is false.
    if (period == m_period || !(period > 0))
        return;
    m_period = period;
    emit periodChanged();
    if (m_unsubscribe)
        tick();
}

double AmbientLoopRunner::phaseAt(double now, double period)
{
    if (!(period > 0))
        return 0;
    // E.g. now 7.5 and period 2 give 1.5 / 2 = 0.75; now -0.5 gives -0.25, raised to 0.75. A
    // rounding result of 1 wraps to 0.
    const double phase = std::fmod(now, period) / period;
    return phase < 0 ? phase + 1 : (phase >= 1 ? 0 : phase);
}

void AmbientLoopRunner::componentComplete()
{
    m_complete = true;
    if (m_running)
        subscribe();
}

void AmbientLoopRunner::tick()
{
    const double next = phaseAt(AmbientClock::instance().now(), m_period);
    if (next == m_phase)
        return;
    m_phase = next;
    emit phaseChanged();
}

void attachAmbientWindow(QQuickWindow *window)
{
    if (!window)
        return;
    AmbientClock::instance().load().setFrameSource(new FrameTimingSource(window, window));
}

} // namespace wendrake
