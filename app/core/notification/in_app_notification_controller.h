#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace wendrake {

struct ToastAction {
    QString label;
    std::function<void()> run;
};

// The toasts at the bottom of the window. The window's ToastHost shows what this holds; a
// toast asked for before a host is attached is dropped with a warning.
class InAppNotificationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ showing NOTIFY toastChanged)
    Q_PROPERTY(QString message READ message NOTIFY toastChanged)
    Q_PROPERTY(NotificationType kind READ kind NOTIFY toastChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY toastChanged)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY toastChanged)
    Q_PROPERTY(bool hostAttached READ hostAttached WRITE setHostAttached NOTIFY hostAttachedChanged)
    Q_PROPERTY(bool pointerInside READ pointerInside WRITE setPointerInside NOTIFY pointerInsideChanged)

public:
    enum class NotificationType { info, error, success };
    Q_ENUM(NotificationType)

    explicit InAppNotificationController(QObject *parent = nullptr);

    void showInfoToast(const QString &message);
    void showErrorToast(const QString &message);
    void showSuccessToast(const QString &message, std::optional<ToastAction> action = std::nullopt);

    bool showing() const { return m_showing; }
    QString message() const { return m_message; }
    NotificationType kind() const { return m_kind; }
    QString actionLabel() const { return m_action ? m_action->label : QString(); }
    bool hasAction() const { return m_action.has_value(); }
    bool hostAttached() const { return m_hostAttached; }
    void setHostAttached(bool attached);
    bool pointerInside() const { return m_pointerInside; }
    // Entering stops the display timer; leaving starts the full display time again.
    void setPointerInside(bool inside);

    // Runs the action of the toast showing and hides it.
    Q_INVOKABLE void triggerAction();
    // The close button.
    Q_INVOKABLE void close();

    // 4 s and 8 s; tests shorten them.
    void setDisplayTimes(std::chrono::milliseconds plain, std::chrono::milliseconds withAction);
    bool timerRunning() const { return m_timer.isActive(); }

signals:
    void toastChanged();
    void hostAttachedChanged();
    void pointerInsideChanged();
    // "timeout", "dismiss" (close button), "action" or "replaced".
    void hidden(const QString &reason);

private:
    void show(const QString &message, std::optional<ToastAction> action, NotificationType kind);
    void hide(const QString &reason);
    std::chrono::milliseconds displayTime() const { return m_action ? m_withAction : m_plain; }

    QTimer m_timer;
    std::chrono::milliseconds m_plain{4000};
    std::chrono::milliseconds m_withAction{8000};
    bool m_showing = false;
    QString m_message;
    NotificationType m_kind = NotificationType::info;
    std::optional<ToastAction> m_action;
    bool m_hostAttached = false;
    bool m_pointerInside = false;
};

} // namespace wendrake
