#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickWindow;

namespace wendrake {

// The moving form's driver: a phase in [0, 1) taken from the ambient clock on every tick, so
// every loop of the same period is in step. Subscribed from its completion until destroyed.
class AmbientLoopRunner : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // Seconds.
    Q_PROPERTY(double period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(double phase READ phase NOTIFY phaseChanged)
    // Off: unsubscribed at once, without waiting for the view to be destroyed.
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    explicit AmbientLoopRunner(QObject *parent = nullptr);
    ~AmbientLoopRunner() override;

    double period() const { return m_period; }
    void setPeriod(double period);
    double phase() const { return m_phase; }
    bool running() const { return m_running; }
    void setRunning(bool running);

    // (now mod period) / period.
    static double phaseAt(double now, double period);

    void classBegin() override {}
    void componentComplete() override;
    // For use outside QML: starts ticking as a completed runner does.
    void start() { componentComplete(); }

signals:
    void periodChanged();
    void phaseChanged();
    void runningChanged();

private:
    void tick();
    void subscribe();
    void unsubscribe();

    bool m_complete = false;
    bool m_running = true;
    double m_period = 1.0;
    double m_phase = 0.0;
    std::function<void()> m_unsubscribe;
};

// Feeds the frame-load governor with the window's frame timings.
void attachAmbientWindow(QQuickWindow *window);

} // namespace wendrake
