#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wendrake {

// One frame's timings in µs of a monotonic clock: building (animations, polish, sync) and drawing.
struct FrameTiming {
    std::int64_t buildStart = 0;
    std::int64_t buildFinish = 0;
    std::int64_t rasterStart = 0;
    std::int64_t rasterFinish = 0;
};

class FrameTimingSource;

// Watches frame times and the process's CPU time while someone asks, and moves a level 0..3
// that picks the ambient tick interval from 33, 50, 66 and 100 ms.
class FrameLoad : public QObject {
    Q_OBJECT
public:
    using CpuTimeSource = std::function<std::optional<std::chrono::microseconds>()>;

    static constexpr std::array<int, 4> ladder{33, 50, 66, 100};
    static constexpr double cpuShare = 0.2;

    // By default the CPU time is processCpuTime().
    explicit FrameLoad(CpuTimeSource cpuTime = {}, QObject *parent = nullptr);

    int level() const { return m_level; }
    std::chrono::milliseconds interval() const { return std::chrono::milliseconds(ladder[std::size_t(m_level)]); }
    double smoothedFrameMs() const { return m_smoothed; }
    double cpuPerFrameMs() const { return m_cpu; }
    int watchers() const { return m_watchers; }
    bool receiving() const { return m_receiving; }

    void watch();
    void unwatch();

    // Where frame reports come from (the root window's); reports reach this only while watched.
    void setFrameSource(FrameTimingSource *source);
    void setCpuTimeSource(CpuTimeSource source);

    // A batch of reports, oldest first.
    void onTimings(const std::vector<FrameTiming> &timings);

    // Back to the start state (tests only).
    void resetForTest();

signals:
    void levelChanged();

private:
    void measureCpu(const std::vector<FrameTiming> &timings);
    void adjust(std::int64_t t);
    void setLevel(int level);
    void connectSource();
    void disconnectSource();

    CpuTimeSource m_cpuTime;
    QPointer<FrameTimingSource> m_source;
    QMetaObject::Connection m_sourceConnection;
    bool m_receiving = false;
    int m_level = 0;
    double m_smoothed = 0;
    double m_cpu = 0;
    double m_lastCpu = 0;
    std::optional<std::chrono::microseconds> m_sample;
    std::optional<std::int64_t> m_sampleTime;
    int m_frames = 0;
    std::optional<std::int64_t> m_lowSince;
    int m_watchers = 0;
};

} // namespace wendrake
