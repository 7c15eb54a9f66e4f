#pragma once

#include "core/ambient/frame_load.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <vector>

class QQuickWindow;

namespace wendrake {

// The frame timings of one window: building runs from the frame's start to the end of the
// scene graph's synchronisation, drawing from the start of rendering to the frame's end. The
// render loop may run on its own thread; reports reach the event loop in batches.
class FrameTimingSource : public QObject {
    Q_OBJECT
public:
    explicit FrameTimingSource(QQuickWindow *window, QObject *parent = nullptr);

    // Listening to the window's frame signals costs a little on every frame; only while active.
    void setActive(bool active);
    bool active() const { return m_active; }

signals:
    void timings(const std::vector<wendrake::FrameTiming> &batch);

private:
    std::int64_t now() const { return m_clock.nsecsElapsed() / 1000; }
    void connectWindow();
    void frameEnded();
    void deliver();

    QPointer<QQuickWindow> m_window;
    QElapsedTimer m_clock;
    bool m_active = false;
    std::vector<QMetaObject::Connection> m_connections;

    QMutex m_mutex;
    FrameTiming m_current;
    std::vector<FrameTiming> m_batch;
    bool m_deliveryQueued = false;
};

} // namespace wendrake
