/*
 * Turns batches of frame timings into a load level 0..3. Each frame's longer stage feeds a moving
 * average, and process CPU time is sampled about every two seconds and divided by the frames seen
 * in that span. adjust() raises the level at once when either figure is high for the current rung,
 * and lowers it only after a sustained quiet spell. watch() and unwatch() count callers; the frame
 * source is connected and active only while the count is positive. The last unwatch drops the CPU
 * baseline, so the next watch starts a fresh window.
 */
#include "core/ambient/frame_load.h"

#include "core/ambient/frame_timing_source.h"
#include "core/utils/process_cpu_time.h"

#include <algorithm>

namespace wendrake {

namespace {

// Least span, in µs of frame time, between two CPU samples; batches arriving sooner only add to
// the frame count.
constexpr std::int64_t cpuWindowUs = 2'000'000;
// How long, in µs, the load must stay low before the level drops one step.
constexpr std::int64_t stepDownWaitUs = 3'000'000;
// Weight of each new frame in the average: a 5 ms frame against a 10 ms average gives 10 + (5 -
// 10) * 0.15 = 9.25.
constexpr double smoothing = 0.15;

} // namespace

// An empty source falls back to processCpuTime, so m_cpuTime is never empty; setCpuTimeSource
// keeps the same rule.
FrameLoad::FrameLoad(CpuTimeSource cpuTime, QObject *parent)
    : QObject(parent), m_cpuTime(cpuTime ? std::move(cpuTime) : CpuTimeSource(processCpuTime))
{
}

void FrameLoad::setCpuTimeSource(CpuTimeSource source)
{
    m_cpuTime = source ? std::move(source) : CpuTimeSource(processCpuTime);
}

void FrameLoad::setFrameSource(FrameTimingSource *source)
{
    disconnectSource();
    m_source = source;
    if (m_watchers > 0)
        connectSource();
}

void FrameLoad::connectSource()
{
    m_receiving = true;
    if (m_source && !m_sourceConnection)
        m_sourceConnection = connect(m_source, &FrameTimingSource::timings, this, &FrameLoad::onTimings);
    if (m_source)
        m_source->setActive(true);
}

void FrameLoad::disconnectSource()
{
    m_receiving = false;
    if (m_sourceConnection)
        disconnect(m_sourceConnection);
    m_sourceConnection = {};
    if (m_source)
        m_source->setActive(false);
}

void FrameLoad::watch()
{
    // Only the first watcher connects; later ones just raise the count.
    if (m_watchers++ == 0)
        connectSource();
}

void FrameLoad::unwatch()
{
    if (--m_watchers > 0)
        return;
    // Clamps at zero, so an extra unwatch cannot leave the count negative.
    m_watchers = 0;
    disconnectSource();
    m_sample.reset();
    m_sampleTime.reset();
    m_frames = 0;
}

void FrameLoad::onTimings(const std::vector<FrameTiming> &timings)
{
    if (timings.empty())
        return;
    measureCpu(timings);
    for (const FrameTiming &frame : timings) {
        const double work =
            double(std::max(frame.buildFinish - frame.buildStart, frame.rasterFinish - frame.rasterStart)) / 1000.0;
        // Zero means no frame has been seen yet, and the first frame seeds the average.
        m_smoothed = m_smoothed == 0 ? work : m_smoothed + (work - m_smoothed) * smoothing;
        adjust(frame.rasterFinish);
    }
}

void FrameLoad::measureCpu(const std::vector<FrameTiming> &timings)
{
    const std::int64_t now = timings.back().rasterFinish;
    // The first batch after a reset only takes the baseline sample.
    if (!m_sample || !m_sampleTime) {
        m_sample = m_cpuTime();
        m_sampleTime = now;
        m_frames = 0;
        return;
    }
    m_frames += int(timings.size());
    if (now - *m_sampleTime < cpuWindowUs)
        return;
    const auto sample = m_cpuTime();
    if (!sample)
        return;
    const double measured = double((*sample - *m_sample).count()) / 1000.0 / double(std::max(m_frames, 1));
    // Takes the smaller of this window and the previous one, so a single heavy window does not
    // raise the level; on the first measurement m_lastCpu is 0, so m_cpu stays 0.
    m_cpu = std::min(m_lastCpu, measured);
    m_lastCpu = measured;
    m_sample = sample;
    m_sampleTime = now;
    m_frames = 0;
}

void FrameLoad::adjust(std::int64_t t)
{
    const int level = m_level;
    const auto at = [](int k) { return double(ladder[std::size_t(k)]); };
    // Steps up at once: at level 1 (50 ms), an average above 30 ms or CPU above 10 ms per frame
    // moves to level 2.
    if (level < 3 && (m_smoothed > 0.6 * at(level) || m_cpu > cpuShare * at(level))) {
        m_lowSince.reset();
        setLevel(level + 1);
        return;
    }
    // Steps down only when both figures sit well under the lower rung: from level 2 the rung is 50
    // ms, so the average must stay under 15 ms and CPU under 5 ms for stepDownWaitUs.
    if (level > 0 && m_smoothed < 0.3 * at(level - 1) && m_cpu < cpuShare * 0.5 * at(level - 1)) {
        if (!m_lowSince)
            m_lowSince = t;
        if (t - *m_lowSince >= stepDownWaitUs) {
            m_lowSince.reset();
            setLevel(level - 1);
        }
        return;
    }
    m_lowSince.reset();
}

void FrameLoad::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
}

void FrameLoad::resetForTest()
{
    while (m_watchers > 0)
        unwatch();
    m_level = 0;
    m_smoothed = 0;
    m_cpu = 0;
    m_lastCpu = 0;
    m_lowSince.reset();
    m_cpuTime = processCpuTime;
}

} // namespace wendrake
