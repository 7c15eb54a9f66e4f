/*
 * Ties a window to the window notifier found through a container. Once both are set, attach turns
 * every move, resize or state change into a debounced save. After the first frame it installs an
 * event filter that turns close events into closeRequest. Changing either the window or the
 * container detaches from the old pair first, and preventsCloseChanged tracks whether the filter
 * is installed.
 */
#include "window_wrapper_state.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/provider/provider.h"
#include "features/window/notifier/window_notifier.h"

#include <QEvent>

namespace wendrake {

WindowWrapperState::WindowWrapperState(QObject *parent) : QObject(parent) {}

WindowWrapperState::~WindowWrapperState()
{
    // Detaching removes the event filter from a window that may outlive this object.
    detach();
}

QObject *WindowWrapperState::container() const
{
    return m_container;
}

void WindowWrapperState::setContainer(QObject *container)
{
    auto *providers = qobject_cast<ProviderContainer *>(container);
    if (providers == m_container)
        return;
    // The old window's connections and filter go before the new pair is attached.
    detach();
    m_container = providers;
    attach();
    emit changed();
}

void WindowWrapperState::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    detach();
    m_window = window;
    attach();
    emit changed();
}

WindowNotifier *WindowWrapperState::notifier() const
{
    if (!m_container)
        return nullptr;
    // Watching the provider keeps the window service alive with the view.
    const AsyncValue<WindowNotifierHandle> state = m_container->read(windowNotifierProvider);
    return state.value() ? state.value()->notifier.get() : nullptr;
}

void WindowWrapperState::attach()
{
    // Nothing is attached until both the container and the window are set.
    if (!m_container || !m_window)
        return;
    QQuickWindow *window = m_window;
    const auto settle = [this] {
        if (WindowNotifier *n = notifier())
            n->scheduleSaveWindowState();
    };
    // Moved, resized, maximised and back: one write once the change has settled.
    m_connections << connect(window, &QWindow::xChanged, this, settle)
                  << connect(window, &QWindow::yChanged, this, settle)
                  << connect(window, &QWindow::widthChanged, this, settle)
                  << connect(window, &QWindow::heightChanged, this, settle)
                  << connect(window, &QWindow::windowStateChanged, this, settle);
    // From the first frame on, the close button only asks.
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = connect(window, &QQuickWindow::frameSwapped, this, [this, first] {
        // The shared connection lets the lambda disconnect itself after the first frame. The check
        // keeps the filter from being installed twice.
        disconnect(*first);
        if (!m_window || m_preventsClose)
            return;
        m_window->installEventFilter(this);
        m_preventsClose = true;
        emit preventsCloseChanged();
    }, Qt::QueuedConnection);
    m_connections << *first;
    // Requests a frame, so frameSwapped arrives even when nothing else would redraw.
    window->update();
}

void WindowWrapperState::detach()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // The filter is removed only if it was installed, and preventsCloseChanged is emitted only on
    // a real change.
    if (m_window && m_preventsClose)
        m_window->removeEventFilter(this);
    if (m_preventsClose) {
        m_preventsClose = false;
        emit preventsCloseChanged();
    }
}

bool WindowWrapperState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    WindowNotifier *n = notifier();
    // Without a notifier, or once an exit runs, the close goes through unchanged, so the exit can
    // close the window.
    if (!n || n->exiting())
        return QObject::eventFilter(watched, event);
    // The close is ignored and consumed, and closeRequest decides instead.
    event->ignore();
    launchDetached(n->closeRequest());
    return true;
}

} // namespace wendrake
