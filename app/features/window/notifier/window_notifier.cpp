#include "features/window/notifier/window_notifier.h"

#include "core/ambient/ambient_gates.h"
#include "core/splash/native_splash.h"

namespace wendrake {

WindowNotifier::WindowNotifier(QQuickWindow *window) : m_window(window)
{
    if (!window)
        return;
    connect(window, &QWindow::visibilityChanged, this, [this] {
        seeVisibility();
        emit stateChanged();
    });
    connect(window, &QWindow::activeChanged, this, [this] {
        if (m_window)
            AmbientGates::instance().setWindowFocused(m_window->isActive());
    });
    seeVisibility();
}

void WindowNotifier::seeVisibility()
{
    if (!m_window)
        return;
    const auto visibility = m_window->visibility();
    AmbientGates::instance().seeWindow(visibility == QWindow::Hidden || visibility == QWindow::Minimized);
}

void WindowNotifier::show(bool focus)
{
    if (!m_window)
        return;
    if (!focus) {
        // Appear without taking the keyboard from whatever the user is doing.
        m_window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        m_window->show();
        m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        return;
    }
    if (m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void WindowNotifier::hide()
{
    if (m_window)
        m_window->hide();
}

void WindowNotifier::showOrHide()
{
    if (visible())
        hide();
    else
        show();
}

namespace {

QCoro::Task<ProviderResult<WindowNotifierHandle>> buildWindowNotifier(Ref)
{
    QQuickWindow *window = NativeSplash::instance().window();
    if (!window)
        co_return std::unexpected(ProviderError{QStringLiteral("the window has not been made")});
    co_return WindowNotifierHandle{makeNotifier<WindowNotifier>(window)};
}

} // namespace

const AsyncProvider<WindowNotifierHandle> windowNotifierProvider(QStringLiteral("windowNotifierProvider"),
                                                                            Lifetime::keepAlive, buildWindowNotifier);

} // namespace wendrake
