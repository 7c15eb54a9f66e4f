/*
 * Holds the one toast shown in the window and manages how long it lives. show replaces any current
 * toast, and a single-shot timer hides it after a display time that is longer when the toast has
 * an action. Hovering pauses that timer. Every hide goes through hide(), which reports its reason
 * on the hidden signal, and nothing shows until a host is attached.
 */
#include "core/notification/in_app_notification_controller.h"

#include "core/logger/logger.h"

namespace wendrake {

namespace {
Logger &loggy()
{
    return appLogger(QStringLiteral("InAppNotificationController"));
}
} // namespace

InAppNotificationController::InAppNotificationController(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // The timer can only time out the toast that is showing, because show and hide both stop it
    // first.
    connect(&m_timer, &QTimer::timeout, this, [this] { hide(QStringLiteral("timeout")); });
}

void InAppNotificationController::showInfoToast(const QString &message)
{
    show(message, std::nullopt, NotificationType::info);
}

void InAppNotificationController::showErrorToast(const QString &message)
{
    show(message, std::nullopt, NotificationType::error);
}

void InAppNotificationController::showSuccessToast(const QString &message, std::optional<ToastAction> action)
{
    show(message, std::move(action), NotificationType::success);
}

void InAppNotificationController::show(const QString &message, std::optional<ToastAction> action, NotificationType kind)
{
    if (!m_hostAttached) {
        loggy().warning(QStringLiteral("failed to show notification, the app is not ready yet"));
        return;
    }
    // Toasts never queue: the new one takes the place of the one showing.
    if (m_showing)
        emit hidden(QStringLiteral("replaced"));
    m_message = message;
    m_action = std::move(action);
    m_kind = kind;
    m_showing = true;
    // The timer starts from zero for the new toast; while the pointer is inside, it is left
    // stopped and setPointerInside starts it again on leave.
    m_timer.stop();
    if (!m_pointerInside)
        m_timer.start(displayTime());
    emit toastChanged();
}

void InAppNotificationController::hide(const QString &reason)
{
    // The timer is stopped before the showing check, so it is never left running after a hide
    // call.
    m_timer.stop();
    if (!m_showing)
        return;
    m_showing = false;
    m_action.reset();
    emit toastChanged();
    emit hidden(reason);
}

void InAppNotificationController::setHostAttached(bool attached)
{
    if (attached == m_hostAttached)
        return;
    m_hostAttached = attached;
    if (!attached)
        hide(QStringLiteral("dismiss"));
    emit hostAttachedChanged();
}

void InAppNotificationController::setPointerInside(bool inside)
{
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    if (inside)
        m_timer.stop();
    else if (m_showing)
        m_timer.start(displayTime());
    emit pointerInsideChanged();
}

void InAppNotificationController::triggerAction()
{
    if (!m_showing || !m_action)
        return;
    // The callback is copied first because hide resets m_action, which would destroy it before it
    // could run.
    auto run = m_action->run;
    hide(QStringLiteral("action"));
    if (run)
        run();
}

void InAppNotificationController::close()
{
    hide(QStringLiteral("dismiss"));
}

void InAppNotificationController::setDisplayTimes(std::chrono::milliseconds plain, std::chrono::milliseconds withAction)
{
    m_plain = plain;
    m_withAction = withAction;
}

} // namespace wendrake
