#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace wendrake {

// One dialog or bottom sheet on the root window. Its view closes it with pop(value) or dismiss();
// a tap outside or Escape closes it without a value. Closing a route closes that route alone,
// never the one lying on top of it.
class DialogRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("routes are pushed by the dialog services")

public:
    using Validator = std::function<std::optional<QString>(const QString &)>;

    explicit DialogRoute(QObject *parent = nullptr);
    ~DialogRoute() override;

    bool isCompleted() const { return m_completed; }
    // What the route was closed with; none when it was dismissed.
    const std::optional<QVariant> &result() const { return m_result; }
    // The popup built for it, while it lives.
    QObject *view() const { return m_view; }

    Q_INVOKABLE void pop(const QVariant &value);
    Q_INVOKABLE void dismiss();
    // The caller's check of an entry: its message, or the empty text when the entry passes.
    Q_INVOKABLE QString validate(const QString &text) const;
    void setValidator(Validator validator) { m_validator = std::move(validator); }

signals:
    // Told at once when the route closes.
    void popped();
    // Told on the event-loop turn after the route closed, never inside the view's own handler.
    void completed();

private slots:
    void viewHiding() { complete(std::nullopt); }

private:
    friend class RootNavKey;
    void attachView(QObject *view);
    void complete(std::optional<QVariant> value);
    void closeView();

    QPointer<QObject> m_view;
    Validator m_validator;
    std::optional<QVariant> m_result;
    bool m_completed = false;
};

// Waits until the route closes and gives what it was closed with (none for a dismissal, or for
// no route at all); the route is then released.
QCoro::Task<std::optional<QVariant>> awaitRoute(QPointer<DialogRoute> route);

} // namespace wendrake
