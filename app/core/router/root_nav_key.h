#pragma once

#include "core/router/dialog_route.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>

namespace wendrake {

// The anchor of the root navigator: the program's one window, on which every dialog, bottom sheet,
// tray and shortcut action is shown. It has no context until the shell attaches its window after
// the first frame; until then nothing can be shown on it.
class RootNavKey : public QObject {
    Q_OBJECT
public:
    static constexpr const char *debugLabel = "rootNav";

    // The window and the engine that builds views in it (the window's own engine when none is given).
    void attach(QQuickWindow *window, QQmlEngine *engine = nullptr);
    void detach();

    bool hasCurrentContext() const { return m_window && m_engine; }
    QQuickWindow *window() const { return m_window; }
    QQmlEngine *engine() const { return m_engine; }

    // Builds `view` (a Popup) with `properties` and a `route` property, and opens it on the window,
    // above every route already open. Null without a window, or when the view cannot be built.
    DialogRoute *push(const QUrl &view, QVariantMap properties, DialogRoute::Validator validator = {});
    // The open routes, bottom to top.
    QList<DialogRoute *> routes() const;
    bool canPop() const { return !routes().isEmpty(); }
    // Closes that route without a value, wherever it lies in the stack.
    void remove(DialogRoute *route);

signals:
    void contextChanged();
    void routesChanged();

private:
    friend class DialogRoute;
    void removeRoute(DialogRoute *route);
    void windowGone();

    QPointer<QQuickWindow> m_window;
    QPointer<QQmlEngine> m_engine;
    QList<QPointer<DialogRoute>> m_routes;
};

// The process's one root navigator key.
RootNavKey &rootNavKey();

} // namespace wendrake
