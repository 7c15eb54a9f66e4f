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
public:
    explicit AmbientLoopRunner(QObject *parent = nullptr);
    ~AmbientLoopRunner() override;

    double period() const { return m_period; }
    void setPeriod(double period);
    double phase() const { return m_phase; }

    // (now mod period) / period.
    static double phaseAt(double now, double period);

    void classBegin() override {}
    void componentComplete() override;
    // For use outside QML: starts ticking as a completed runner does.
    void start() { componentComplete(); }

signals:
    void periodChanged();
    void phaseChanged();

private:
    void tick();

    double m_period = 1.0;
    double m_phase = 0.0;
    std::function<void()> m_unsubscribe;
};

// Feeds the frame-load governor with the window's frame timings.
void attachAmbientWindow(QQuickWindow *window);

} // namespace wendrake
