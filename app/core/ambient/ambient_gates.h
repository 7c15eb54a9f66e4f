#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace wendrake {

// The application's lifecycle as the gates see it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Process-wide flags that say whether looping decorations may move: the window can be seen,
// has the focus, motion is allowed, and motion is awake (it sleeps 10 s after the last wake).
class AmbientGates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool appSeen READ appSeen NOTIFY appSeenChanged)
    Q_PROPERTY(bool windowFocused READ windowFocused WRITE setWindowFocused NOTIFY windowFocusedChanged)
    Q_PROPERTY(bool ambientAllowed READ ambientAllowed NOTIFY ambientAllowedChanged)
    Q_PROPERTY(bool ambientMotion READ ambientMotion NOTIFY ambientMotionChanged)
    // Qt 6.4 has no way to hear the platform's request to reduce animations.
    Q_PROPERTY(bool reduceAnimations READ reduceAnimations CONSTANT)
public:
    static AmbientGates &instance();
    static AmbientGates *create(QQmlEngine *, QJSEngine *);

    bool appSeen() const { return m_appSeen; }
    bool windowFocused() const { return m_windowFocused; }
    void setWindowFocused(bool focused);
    bool ambientAllowed() const { return m_ambientAllowed; }
    bool ambientMotion() const { return m_ambientMotion; }
    bool reduceAnimations() const { return false; }

    // Hidden or minimised: true; shown, restored or focused: false.
    Q_INVOKABLE void seeWindow(bool hidden);
    // None counts as visible; resuming also clears the window-hidden flag.
    void seeLifecycle(std::optional<AppLifecycleState> state);
    Q_INVOKABLE void allowAmbientMotion(bool allowed);
    // Lets motion run for the sleep delay (10 s).
    Q_INVOKABLE void wakeAmbientMotion();

    bool sleepTimerActive() const { return m_sleep.isActive(); }
    void setSleepDelay(std::chrono::milliseconds delay) { m_sleep.setInterval(int(delay.count())); }
    // Back to the start state (tests only).
    void resetForTest();

signals:
    void appSeenChanged();
    void windowFocusedChanged();
    void ambientAllowedChanged();
    void ambientMotionChanged();

private:
    AmbientGates();
    void updateSeen();
    void setMotion(bool motion);

    bool m_lifecycleVisible = true;
    bool m_windowHidden = false;
    bool m_appSeen = true;
    bool m_windowFocused = true;
    bool m_ambientAllowed = false;
    bool m_ambientMotion = false;
    QTimer m_sleep;
};

} // namespace wendrake
