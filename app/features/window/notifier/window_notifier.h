#pragma once

#include "core/provider/provider.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QSizeF>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace wendrake {

class WindowExitRun;

// Everything that shows, hides or quits the program's window goes through here. The window is
// the one the splash made at start; its saved size, place and maximised state come back at start
// and are stored again when it moves or changes size.
class WindowNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr QSizeF minimumSize{368, 568};
    // A saved place counts as on a display this far outside its work area on each side.
    static constexpr double visibilityTolerance = 10;

    WindowNotifier(QQuickWindow *window, ProviderContainer *container);
    ~WindowNotifier() override;

    QQuickWindow *window() const { return m_window; }
    bool visible() const { return m_window && m_window->isVisible(); }
    // Set when the window must open maximised but stays hidden at start; cleared by the first show.
    bool maximizeWhenShown() const { return m_maximizeWhenShown; }
    bool exiting() const { return m_exit != nullptr; }

    // Applies the saved window state and shows the window unless silent start is on.
    QCoro::Task<void> initWindowState();

    // With focus the window comes to the front and takes the keyboard; without, it only appears.
    void show(bool focus = true);
    // Into the tray; minimised when there is no tray to come back from.
    void hide();
    void showOrHide();

    // Stores the current geometry now.
    QCoro::Task<void> saveWindowState();
    // Stores it once the window has stopped moving or changing size for `saveDelay`.
    void scheduleSaveWindowState();
    // A scheduled or running store, finished.
    QCoro::Task<void> flushWindowState();

    // Whether the rectangle lies on one of the displays' work areas.
    bool checkWindowVisivility(QPointF position, QSizeF size) const;
    static bool checkWindowVisivility(QPointF position, QSizeF size, const QList<QRectF> &workAreas);

    // A click on the close button: before the shell can show dialogs the window hides; otherwise
    // the closing action decides, and "ask" shows one closing dialog however often it comes.
    QCoro::Task<void> closeRequest();
    bool closingDialogOpen() const { return m_closingDialog; }

    // Quits: the connection aborted (2 s at most), the core shut down, the tray icon and the window
    // gone, the process ended. A call while one runs waits for that one.
    QCoro::Task<void> exit();

    static constexpr std::chrono::milliseconds saveDelay{250};
    static constexpr std::chrono::milliseconds abortLimit{2000};

signals:
    void windowStateSaved();

private:
    void seeVisibility();
    QCoro::Task<void> saveNow();

    QPointer<QQuickWindow> m_window;
    QPointer<ProviderContainer> m_container;
    bool m_maximizeWhenShown = false;
    QTimer m_saveTimer;
    int m_savesRunning = 0;
    bool m_closingDialog = false;
    std::shared_ptr<WindowExitRun> m_exit;
};

// The notifier as its provider holds it (an asynchronous result of a bare shared pointer does
// not compile with g++ 12 inside QCoro).
struct WindowNotifierHandle {
    std::shared_ptr<WindowNotifier> notifier;
    WindowNotifier *operator->() const { return notifier.get(); }
    explicit operator bool() const { return notifier != nullptr; }
    bool operator==(const WindowNotifierHandle &) const = default;
};

// Ready once the window exists and its saved state is applied; fails before the window exists.
// Serves the launcher's session channel while it lives.
extern const AsyncProvider<WindowNotifierHandle> windowNotifierProvider;

// Whether the desktop shows a tray; without one hiding minimises. Tests override it.
extern const Provider<bool> systemTrayAvailableProvider;

// The last step of an exit, once the window is gone: the application's event loop ends. Tests
// replace it.
using ProcessEnd = std::function<void()>;
extern const Provider<ProcessEnd> processEndProvider;

} // namespace wendrake
