/*
 * Keeps the process-wide flags that gate decoration motion and emits a change signal only when a
 * value actually changes. appSeen combines the lifecycle state with the window-hidden flag. Motion
 * needs both allowance and a wake: each wake restarts a single-shot 10 s timer whose expiry turns
 * motion off, and withdrawing allowance stops motion at once. QML gets the same instance with C++
 * ownership.
 */
#include "core/ambient/ambient_gates.h"

#include <QJSEngine>

namespace wendrake {

AmbientGates &AmbientGates::instance()
{
    static AmbientGates *gates = new AmbientGates();
    return *gates;
}

AmbientGates *AmbientGates::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AmbientGates::AmbientGates()
{
    m_sleep.setSingleShot(true);
    m_sleep.setInterval(10000);
    connect(&m_sleep, &QTimer::timeout, this, [this] { setMotion(false); });
}

void AmbientGates::setWindowFocused(bool focused)
{
    if (focused == m_windowFocused)
        return;
    m_windowFocused = focused;
    emit windowFocusedChanged();
}

void AmbientGates::seeWindow(bool hidden)
{
    m_windowHidden = hidden;
    updateSeen();
}

void AmbientGates::seeLifecycle(std::optional<AppLifecycleState> state)
{
    // Resumed and inactive count as visible; hidden, paused and detached do not, e.g. paused makes
    // appSeen false whatever the window flag says.
    m_lifecycleVisible =
        !state || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive;
    // Resuming also clears the hidden flag, so a window hidden before a pause counts as seen again
    // after the resume.
    if (state == AppLifecycleState::resumed)
        m_windowHidden = false;
    updateSeen();
}

void AmbientGates::updateSeen()
{
    const bool seen = m_lifecycleVisible && !m_windowHidden;
    if (seen == m_appSeen)
        return;
    m_appSeen = seen;
    emit appSeenChanged();
}

void AmbientGates::allowAmbientMotion(bool allowed)
{
    if (allowed == m_ambientAllowed)
        return;
    m_ambientAllowed = allowed;
    emit ambientAllowedChanged();
    if (allowed) {
        wakeAmbientMotion();
    } else {
        // The timer is stopped first, so a pending expiry cannot act after the withdrawal.
        m_sleep.stop();
        setMotion(false);
    }
}

void AmbientGates::wakeAmbientMotion()
{
    // Ignored while motion is not allowed; each accepted wake restarts the full sleep delay.
    if (!m_ambientAllowed)
        return;
    setMotion(true);
    m_sleep.start();
}

void AmbientGates::setMotion(bool motion)
{
    if (motion == m_ambientMotion)
        return;
    m_ambientMotion = motion;
    emit ambientMotionChanged();
}

void AmbientGates::resetForTest()
{
    m_sleep.stop();
    m_sleep.setInterval(10000);
    m_lifecycleVisible = true;
    m_windowHidden = false;
    updateSeen();
    setWindowFocused(true);
    // Set directly, and setMotion below turns motion off in any case.
    if (m_ambientAllowed) {
        m_ambientAllowed = false;
        emit ambientAllowedChanged();
    }
    setMotion(false);
}

} // namespace wendrake
