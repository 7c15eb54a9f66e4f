#pragma once

#include "core/provider/provider.h"

#include <QPointer>
#include <QQuickWindow>

#include <memory>

namespace wendrake {

// Everything that shows or hides the program's window goes through here. The window itself is
// the one the splash made at start.
class WindowNotifier : public Notifier {
    Q_OBJECT
public:
    explicit WindowNotifier(QQuickWindow *window);

    QQuickWindow *window() const { return m_window; }
    bool visible() const { return m_window && m_window->isVisible(); }

    // With focus the window comes to the front and takes the keyboard; without, it only appears.
    void show(bool focus = true);
    void hide();
    void showOrHide();

private:
    void seeVisibility();

    QPointer<QQuickWindow> m_window;
};

// The notifier as its provider holds it (an asynchronous result of a bare shared pointer does
// not compile with g++ 12 inside QCoro).
struct WindowNotifierHandle {
    std::shared_ptr<WindowNotifier> notifier;
    WindowNotifier *operator->() const { return notifier.get(); }
    explicit operator bool() const { return notifier != nullptr; }
    bool operator==(const WindowNotifierHandle &) const = default;
};

// Ready once the window exists; fails before.
extern const AsyncProvider<WindowNotifierHandle> windowNotifierProvider;

} // namespace wendrake
