/*
 * Stamps each frame of one window from its render signals into a mutex-guarded record and
 * completes it at frame end. Finished frames reach the owning thread in batches, through at most
 * one queued call at a time. setActive(true) installs the signal connections, and setActive(false)
 * removes them and drops any frames not yet delivered. Times are µs since construction.
 */
#include "core/ambient/frame_timing_source.h"

#include <QMutexLocker>
#include <QQuickWindow>

namespace wendrake {

FrameTimingSource::FrameTimingSource(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    m_clock.start();
}

void FrameTimingSource::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        connectWindow();
        return;
    }
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    QMutexLocker lock(&m_mutex);
    m_batch.clear();
}

void FrameTimingSource::connectWindow()
{
    if (!m_window)
        return;
    // Direct: these come on the render thread, which may not be this object's.
    const auto stamp = [this](void (QQuickWindow::*signal)(), std::int64_t FrameTiming::*field) {
        m_connections.push_back(connect(
            m_window, signal, this,
            [this, field] {
                QMutexLocker lock(&m_mutex);
                // A frame's start clears whatever the previous frame left in the record.
                if (field == &FrameTiming::buildStart)
                    m_current = FrameTiming{};
                m_current.*field = now();
            },
            Qt::DirectConnection));
    };
    stamp(&QQuickWindow::beforeFrameBegin, &FrameTiming::buildStart);
    stamp(&QQuickWindow::afterSynchronizing, &FrameTiming::buildFinish);
    stamp(&QQuickWindow::beforeRendering, &FrameTiming::rasterStart);
    m_connections.push_back(connect(m_window, &QQuickWindow::afterFrameEnd, this, [this] { frameEnded(); }, Qt::DirectConnection));
}

void FrameTimingSource::frameEnded()
{
    QMutexLocker lock(&m_mutex);
    FrameTiming frame = m_current;
    frame.rasterFinish = now();
    // A render loop that skips a stage reports it as taking no time.
    if (frame.buildStart == 0)
        frame.buildStart = frame.rasterFinish;
    // Each stage is clamped to start no earlier than the one before it ends, so a duration
    // computed from these fields is never negative.
    if (frame.buildFinish < frame.buildStart)
        frame.buildFinish = frame.buildStart;
    if (frame.rasterStart < frame.buildFinish)
        frame.rasterStart = frame.buildFinish;
    m_batch.push_back(frame);
    m_current = FrameTiming{};
    // Frames that end before the queued delivery runs join the same batch.
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &FrameTimingSource::deliver, Qt::QueuedConnection);
}

void FrameTimingSource::deliver()
{
    std::vector<FrameTiming> batch;
    {
        QMutexLocker lock(&m_mutex);
        m_deliveryQueued = false;
        // Swapping under the lock lets the render thread keep appending while this batch is
        // emitted.
        batch.swap(m_batch);
    }
    // A delivery that was queued before deactivation emits nothing.
    if (m_active && !batch.empty())
        emit timings(batch);
}

} // namespace wendrake
