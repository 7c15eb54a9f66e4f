/*
 * Holds the one window that dialogs are shown on, and the stack of dialog routes open over it.
 * attach sets the window and engine. push builds a popup from a QML component, ties it to a new
 * DialogRoute and opens it. Each route's completion takes it off the stack again through
 * removeRoute. When the window goes away or is detached, every open route completes without a
 * value before the context is cleared.
 */
#include "core/router/root_nav_key.h"

#include "core/logger/logger.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace wendrake {

namespace {
Logger &loggy()
{
    return appLogger(QStringLiteral("RootNavKey"));
}
} // namespace

RootNavKey &rootNavKey()
{
    // Built on first use and never deleted, with no parent, so it outlives every window.
    static RootNavKey *key = [] {
        auto *k = new RootNavKey;
        k->setObjectName(QLatin1String(RootNavKey::debugLabel));
        return k;
    }();
    return *key;
}

void RootNavKey::attach(QQuickWindow *window, QQmlEngine *engine)
{
    // Drops the old window's destroyed connection, so that window's later destruction does not
    // wipe the new context.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    m_engine = engine ? engine : (window ? qmlEngine(window) : nullptr);
    if (window)
        connect(window, &QObject::destroyed, this, &RootNavKey::windowGone);
    emit contextChanged();
}

void RootNavKey::detach()
{
    windowGone();
}

void RootNavKey::windowGone()
{
    // Whatever was open on the window ends without a value.
    const auto open = routes();
    // Loops over a copy, because each complete() removes its route from m_routes.
    for (DialogRoute *route : open)
        route->complete(std::nullopt);
    m_window = nullptr;
    m_engine = nullptr;
    emit contextChanged();
}

DialogRoute *RootNavKey::push(const QUrl &view, QVariantMap properties, DialogRoute::Validator validator)
{
    if (!hasCurrentContext())
        return nullptr;
    QQmlComponent component(m_engine, view, QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        loggy().error(
            QStringLiteral("cannot build the dialog [%1]: [%2]").arg(view.toString(), component.errorString()));
        return nullptr;
    }
    auto *route = new DialogRoute(this);
    route->setValidator(std::move(validator));
    properties.insert(QStringLiteral("route"), QVariant::fromValue(route));
    properties.insert(QStringLiteral("parent"), QVariant::fromValue(m_window->contentItem()));
    QObject *popup = component.createWithInitialProperties(properties, m_engine->rootContext());
    if (!popup) {
        loggy().error(
            QStringLiteral("cannot build the dialog [%1]: [%2]").arg(view.toString(), component.errorString()));
        // The route never reached a view or the stack, so it is deleted directly.
        delete route;
        return nullptr;
    }
    // C++ ownership keeps the QML collector from deleting the popup; with the window as parent,
    // the popup is deleted along with the window.
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::CppOwnership);
    popup->setParent(m_window);
    route->attachView(popup);
    m_routes.append(route);
    emit routesChanged();
    QMetaObject::invokeMethod(popup, "open");
    return route;
}

QList<DialogRoute *> RootNavKey::routes() const
{
    QList<DialogRoute *> open;
    for (const auto &route : m_routes) {
        // Routes that were already deleted leave null pointers behind, and these are skipped.
        if (route)
            open.append(route);
    }
    return open;
}

void RootNavKey::remove(DialogRoute *route)
{
    if (route && m_routes.contains(route))
        route->complete(std::nullopt);
}

void RootNavKey::removeRoute(DialogRoute *route)
{
    // Called from DialogRoute::complete; the signal fires only when the route was still listed.
    if (m_routes.removeAll(route) > 0)
        emit routesChanged();
}

} // namespace wendrake
