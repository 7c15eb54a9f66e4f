#include "core/router/dialog_route.h"

#include "core/router/root_nav_key.h"

#include <QCoro/QCoroSignal>

namespace wendrake {

DialogRoute::DialogRoute(QObject *parent) : QObject(parent)
{
}

DialogRoute::~DialogRoute()
{
    closeView();
}

void DialogRoute::pop(const QVariant &value)
{
    complete(value);
}

void DialogRoute::dismiss()
{
    complete(std::nullopt);
}

QString DialogRoute::validate(const QString &text) const
{
    if (!m_validator)
        return {};
    return m_validator(text).value_or(QString());
}

void DialogRoute::attachView(QObject *view)
{
    m_view = view;
    // Escape, a tap outside or a drag closes the view by itself: the route ends without a value.
    connect(view, SIGNAL(aboutToHide()), this, SLOT(viewHiding()));
    connect(view, SIGNAL(closed()), view, SLOT(deleteLater()));
}

void DialogRoute::complete(std::optional<QVariant> value)
{
    if (m_completed)
        return;
    m_completed = true;
    m_result = std::move(value);
    rootNavKey().removeRoute(this);
    closeView();
    emit popped();
    QMetaObject::invokeMethod(this, &DialogRoute::completed, Qt::QueuedConnection);
}

void DialogRoute::closeView()
{
    if (m_view) {
        disconnect(m_view, nullptr, this, nullptr);
        QMetaObject::invokeMethod(m_view, "close");
    }
}

QCoro::Task<std::optional<QVariant>> awaitRoute(QPointer<DialogRoute> route)
{
    if (!route)
        co_return std::nullopt;
    if (!route->isCompleted())
        co_await qCoro(route.data(), &DialogRoute::completed);
    if (!route)
        co_return std::nullopt;
    std::optional<QVariant> result = route->result();
    // The view may still be on its way out and use its route until then.
    if (QObject *view = route->view())
        QObject::connect(view, &QObject::destroyed, route.data(), &QObject::deleteLater);
    else
        route->deleteLater();
    co_return result;
}

} // namespace wendrake
