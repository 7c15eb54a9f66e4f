/*
 * Runs the main window for its whole life. initWindowState applies the saved maximised state, size
 * and position and then shows the window or keeps it hidden. show and hide keep AmbientGates told
 * whether the window is seen. Geometry changes restart a single-shot timer, so a burst of them
 * becomes one saveWindowState; a running-save counter and the windowStateSaved signal let
 * flushWindowState wait for every store. exit launches one shared WindowExitRun that later callers
 * await, and the providers at the end supply the notifier, tray availability and the final process
 * step.
 */
#include "features/window/notifier/window_notifier.h"

#include "core/ambient/ambient_gates.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/logger/logger.h"
#include "core/platform/launcher_channels.h"
#include "core/preferences/general_preferences.h"
#include "core/router/root_nav_key.h"
#include "core/splash/native_splash.h"
#include "core/utils/await_within.h"
#include "core/utils/error_text.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/tray/notifier/system_tray_notifier.h"
#include "quorvelcore/facade/quorvel_core_service.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <QCoro/QCoroSignal>

#include <cmath>

namespace wendrake {

// One exit, shared by every caller that comes while it runs.
class WindowExitRun : public QObject {
    Q_OBJECT
public:
    // Stays true once finish has run, so exit callers arriving afterwards return at once instead
    // of waiting for a signal that has already fired.
    bool done = false;
    void finish()
    {
        // The flag is set before the signal so that any code reacting to finished already sees
        // done as true.
        done = true;
        emit finished();
    }
signals:
    void finished();
};

namespace {

Logger &windowLog()
{
    return appLogger(QStringLiteral("WindowNotifier"));
}

QString pointText(QPointF p)
{
    return QStringLiteral("Offset(%1, %2)").arg(p.x()).arg(p.y());
}

QString sizeText(QSizeF s)
{
    return QStringLiteral("Size(%1, %2)").arg(s.width()).arg(s.height());
}

// A stored size that no screen could hold reads as the default.
QSizeF usableSize(QSizeF stored)
{
    // Comparisons with NaN are false, so NaN also falls back to the default. For example, 0 by 500
    // gives 868 by 668, while 1200 by 800 passes unchanged.
    const bool usable = stored.width() >= 1 && stored.height() >= 1 && stored.width() <= 100000 && stored.height() <= 100000;
    return usable ? stored : QSizeF(868, 668);
}

bool onWayland()
{
    // A prefix test, so every platform plugin name starting with "wayland" counts.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Waits at most abortLimit. A false result from awaitWithin is treated as a timeout, and a timeout
// or an exception is only logged, never rethrown, so the exit goes on.
QCoro::Task<void> abortConnectionWithin(std::shared_ptr<ConnectionNotifier> connection)
{
    std::optional<QString> failure;
    try {
        const bool aborted = co_await awaitWithin(connection->abortConnection(), WindowNotifier::abortLimit);
        if (!aborted)
            failure = QStringLiteral("timed out after %1ms").arg(WindowNotifier::abortLimit.count());
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure)
        windowLog().warning(QStringLiteral("error aborting connection on quit"), failure);
}

// Errors are caught and logged so that the tray, window and process steps after it still run.
QCoro::Task<void> shutdownCore(std::shared_ptr<QuorvelCoreService> service)
{
    std::optional<QString> failure;
    try {
        co_await service->coreInterface().shutdown();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure)
        windowLog().warning(QStringLiteral("error stopping the core on quit"), failure);
}

// Declared ahead so runExit can call it; it is defined below.
void destroyTray(ProviderContainer *container);

// The steps of an exit; the notifier may go while they run.
QCoro::Task<void> runExit(QPointer<WindowNotifier> self, QPointer<ProviderContainer> container,
                          std::shared_ptr<WindowExitRun> run)
{
    // The last geometry first: nothing may outrun its write.
    if (self)
        co_await self->flushWindowState();
    // Each step tests the QPointers again, because the notifier or the container may be destroyed
    // during any earlier co_await. The connection is aborted before the core is shut down.
    if (container && container->exists(connectionNotifierProvider)) {
        const std::shared_ptr<ConnectionNotifier> connection = container->read(connectionNotifierProvider);
        co_await abortConnectionWithin(connection);
    }
    if (container && container->exists(quorvelCoreServiceProvider)) {
        const std::shared_ptr<QuorvelCoreService> service = container->read(quorvelCoreServiceProvider);
        co_await shutdownCore(service);
    }
    if (container)
        destroyTray(container);
    if (self && self->window()) {
        QQuickWindow *window = self->window();
        window->hide();
        window->destroy();
    }
    windowLog().info(QStringLiteral("exiting"));
    // With no container the default is an empty function, so the queued quit below runs instead.
    const ProcessEnd end = container ? container->read(processEndProvider) : ProcessEnd();
    if (end)
        end();
    else
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Only once the end has been requested are waiting exit callers released.
    run->finish();
}

void destroyTray(ProviderContainer *container)
{
    if (container->exists(systemTrayNotifierProvider))
        container->read(systemTrayNotifierProvider)->destroyTray();
}

} // namespace

WindowNotifier::WindowNotifier(QQuickWindow *window, ProviderContainer *container)
    : m_window(window), m_container(container)
{
    // Single-shot with saveDelay: each scheduleSaveWindowState restarts it, so moves arriving
    // within 250 ms of each other give one save. The timeout slot cannot await, so the save runs
    // detached.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { launchDetached(saveWindowState()); });
    // Without a window nothing is watched and no visibility is reported.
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
    // Reports the current visibility at once, since the signal fires only on later changes.
    seeVisibility();
}

WindowNotifier::~WindowNotifier() = default;

void WindowNotifier::seeVisibility()
{
    if (!m_window)
        return;
    const auto visibility = m_window->visibility();
    // Hidden and Minimized both count as unseen, the same true that hide() passes.
    AmbientGates::instance().seeWindow(visibility == QWindow::Hidden || visibility == QWindow::Minimized);
}

bool WindowNotifier::checkWindowVisivility(QPointF position, QSizeF size, const QList<QRectF> &workAreas)
{
    // The whole rectangle must fit inside a single work area widened by visibilityTolerance, so a
    // window spanning two screens fails. For example, in area (0,0,1920,1040) a 868 by 668 window
    // at x -5 passes, while one at x -20 does not.
    const double x = position.x(), y = position.y();
    const double right = x + size.width(), bottom = y + size.height();
    for (const QRectF &area : workAreas) {
        if (x >= area.x() - visibilityTolerance && y >= area.y() - visibilityTolerance &&
            right <= area.x() + area.width() + visibilityTolerance &&
            bottom <= area.y() + area.height() + visibilityTolerance)
            return true;
    }
    return false;
}

bool WindowNotifier::checkWindowVisivility(QPointF position, QSizeF size) const
{
    QList<QRectF> areas;
    // availableGeometry leaves out the desktop's reserved areas, such as panels.
    for (const QScreen *screen : QGuiApplication::screens())
        areas << QRectF(screen->availableGeometry());
    return checkWindowVisivility(position, size, areas);
}

QCoro::Task<void> WindowNotifier::initWindowState()
{
    const QPointer<WindowNotifier> self(this);
    const QPointer<ProviderContainer> container = m_container;
    if (!container || !m_window)
        co_return;
    Logger &log = windowLog();
    const bool maximized = container->read(Preferences::windowMaximized)->state();
    log.debug(QStringLiteral("window state. maximized: %1").arg(maximized ? QStringLiteral("true") : QStringLiteral("false")));
    const QSizeF size = usableSize(container->read(Preferences::windowSize)->state());
    log.debug(QStringLiteral("window state. size: ") + sizeText(size));
    const std::optional<QPointF> saved = container->read(Preferences::windowPosition)->state();
    std::optional<QPointF> position;
    // A saved position whose rectangle is not on any display is dropped, and the window is centred
    // instead.
    if (saved && checkWindowVisivility(*saved, size))
        position = saved;
    log.debug(QStringLiteral("window state. position: ") + (position ? pointText(*position) : QStringLiteral("centered")));
    const bool silent = container->read(Preferences::silentStart)->state();
    log.debug(QStringLiteral("window state. silent start: ") + (silent ? QStringLiteral("Enabled") : QStringLiteral("Disabled")));

    QQuickWindow *window = m_window;
    window->setMinimumSize(minimumSize.toSize());
    // Never smaller than minimumSize: a stored 300 by 900 becomes 368 by 900.
    const QSize pixels = size.toSize().expandedTo(minimumSize.toSize());
    window->resize(pixels);
    if (position && onWayland()) {
        // The compositor places windows itself.
        log.info(QStringLiteral("a saved window position is not applied under Wayland"));
        position.reset();
    }
    if (position) {
        window->setPosition(position->toPoint());
        log.debug(QStringLiteral("restoring window to position: ") + pointText(*position));
    } else {
        if (!onWayland()) {
            const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                const QRect area = screen->availableGeometry();
                // Integer centring: a 868 by 668 window in area (0,0,1920,1040) goes to (526,186).
                window->setPosition(area.x() + (area.width() - pixels.width()) / 2,
                                    area.y() + (area.height() - pixels.height()) / 2);
            }
        }
        log.debug(QStringLiteral("no previous position found, centering window"));
    }
    if (maximized) {
        // A silent start keeps the window hidden, so maximising is left for show() to apply.
        if (silent) {
            m_maximizeWhenShown = true;
            log.debug(QStringLiteral("window maximized once it is shown"));
        } else {
            window->setWindowStates(Qt::WindowMaximized);
            log.debug(QStringLiteral("restoring window to maximized state"));
        }
    }
    if (silent) {
        AmbientGates::instance().seeWindow(true);
        if (container->read(systemTrayAvailableProvider)) {
            log.debug(QStringLiteral("silent start, remain hidden accessible via tray"));
        } else {
            // Without a tray a hidden window could not be reached again.
            log.debug(QStringLiteral("silent start without a system tray, window minimized"));
            window->showMinimized();
        }
    } else {
        // Shown without focus, so starting does not take the keyboard.
        show(false);
        log.debug(QStringLiteral("showing app window on start"));
    }
    co_return;
}

void WindowNotifier::show(bool focus)
{
    if (!m_window)
        return;
    AmbientGates::instance().seeWindow(false);
    // QWindow::show() would show a maximised window in its normal size.
    const bool maximized = m_maximizeWhenShown || (m_window->windowStates() & Qt::WindowMaximized);
    // The deferred maximise is used only once.
    m_maximizeWhenShown = false;
    if (!focus) {
        // Appear without taking the keyboard from whatever the user is doing.
        m_window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        maximized ? m_window->showMaximized() : m_window->show();
        m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    } else if (maximized) {
        m_window->showMaximized();
    } else if (m_window->visibility() == QWindow::Minimized) {
        // A minimised window is restored to normal size rather than shown as it was.
        m_window->showNormal();
    } else {
        m_window->show();
    }
    if (focus) {
        m_window->raise();
        m_window->requestActivate();
    }
}

void WindowNotifier::hide()
{
    if (!m_window)
        return;
    AmbientGates::instance().seeWindow(true);
    // With no container the window is hidden as if a tray existed; without a tray it is minimised
    // so the taskbar can bring it back.
    if (m_container && !m_container->read(systemTrayAvailableProvider)) {
        m_window->showMinimized();
        return;
    }
    m_window->hide();
}

void WindowNotifier::showOrHide()
{
    // A window that is visible but minimised counts as hidden, so this restores it. With no
    // window, show() returns at once.
    if (visible() && m_window->visibility() != QWindow::Minimized)
        hide();
    else
        show();
}

void WindowNotifier::scheduleSaveWindowState()
{
    // Once exit has started, nothing more is scheduled; the exit flushes the geometry itself.
    if (!exiting())
        m_saveTimer.start();
}

QCoro::Task<void> WindowNotifier::saveWindowState()
{
    // Stopping the timer keeps a pending scheduled save from repeating this one. The counter rises
    // before the first await, so flushWindowState sees the save.
    m_saveTimer.stop();
    ++m_savesRunning;
    const QPointer<WindowNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await saveNow();
    } catch (...) {
        failure = std::current_exception();
    }
    // The counter is lowered and windowStateSaved emitted even when the store failed, so that
    // flush waiters wake; the failure is rethrown afterwards.
    if (self) {
        --m_savesRunning;
        emit windowStateSaved();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> WindowNotifier::saveNow()
{
    const QPointer<ProviderContainer> container = m_container;
    const QPointer<QQuickWindow> window = m_window;
    if (!container || !window)
        co_return;
    // While maximised only the flag is stored, leaving the stored size and position from the last
    // normal geometry.
    if (window->windowStates() & Qt::WindowMaximized) {
        co_await container->read(Preferences::windowMaximized)->update(true);
        co_return;
    }
    // Size and position are read before any await, so the stored values are those of the moment of
    // the call.
    const QSizeF size = window->size();
    const QPointF position = window->position();
    co_await container->read(Preferences::windowMaximized)->update(false);
    // The container may be destroyed during each preference write, so it is checked again before
    // the next one.
    if (!container)
        co_return;
    co_await container->read(Preferences::windowSize)->update(size);
    if (!container)
        co_return;
    const std::optional<QPointF> stored = position;
    co_await container->read(Preferences::windowPosition)->update(stored);
}

QCoro::Task<void> WindowNotifier::flushWindowState()
{
    const QPointer<WindowNotifier> self(this);
    // A pending scheduled save is run now rather than left to the timer.
    if (m_saveTimer.isActive())
        co_await saveWindowState();
    // Loops because several saves may be running; each windowStateSaved lowers the count by one.
    while (self && self->m_savesRunning > 0)
        co_await qCoro(self.data(), &WindowNotifier::windowStateSaved);
}

QCoro::Task<void> WindowNotifier::closeRequest()
{
    const QPointer<WindowNotifier> self(this);
    const QPointer<ProviderContainer> container = m_container;
    // Before the shell can show dialogs, or without a container, closing only hides.
    if (!rootNavKey().hasCurrentContext() || !container) {
        hide();
        co_return;
    }
    switch (container->read(Preferences::actionAtClose)->state()) {
    case ActionsAtClosing::exit:
        co_await exit();
        co_return;
    case ActionsAtClosing::hide:
        hide();
        co_return;
    case ActionsAtClosing::ask:
        break;
    }
    // A repeated close while the dialog is open does nothing; the flag is cleared only once
    // showWindowClosing completes and the notifier still exists.
    if (m_closingDialog)
        co_return;
    m_closingDialog = true;
    const std::shared_ptr<DialogNotifier> dialogs = container->read(dialogNotifierProvider);
    co_await dialogs->showWindowClosing();
    if (self)
        self->m_closingDialog = false;
}

QCoro::Task<void> WindowNotifier::exit()
{
    // Only the first call launches runExit; later calls share the same run.
    if (!m_exit) {
        m_exit = std::make_shared<WindowExitRun>();
        launchDetached(runExit(QPointer<WindowNotifier>(this), m_container, m_exit));
    }
    // A local copy keeps the run alive even if the notifier is destroyed while this call waits.
    const std::shared_ptr<WindowExitRun> run = m_exit;
    if (!run->done)
        co_await qCoro(run.get(), &WindowExitRun::finished);
}

namespace {

QCoro::Task<void> endSession(QPointer<WindowNotifier> notifier, MethodReply reply)
{
    windowLog().info(QStringLiteral("windows ends the session, exiting"));
    if (notifier)
        co_await notifier->exit();
    // The session is answered only after the exit has finished, or at once if the notifier is
    // already gone.
    reply(MethodResult::ok());
}

// The launcher's session channel: "endSession" quits; every call is answered with success.
void serveSession(QPointer<WindowNotifier> notifier)
{
    // The handler holds a QPointer, so a destroyed notifier is never called.
    launcherChannels().setHandler(QString::fromLatin1(kSessionChannel),
                                  [notifier](const QString &method, const QVariant &, const MethodReply &reply) {
                                      if (method == QLatin1String("endSession"))
                                          launchDetached(endSession(notifier, reply));
                                      else
                                          reply(MethodResult::ok());
                                  });
}

QCoro::Task<ProviderResult<WindowNotifierHandle>> buildWindowNotifier(Ref ref)
{
    QQuickWindow *window = NativeSplash::instance().window();
    if (!window)
        co_return std::unexpected(ProviderError{QStringLiteral("the window has not been made")});
    auto notifier = makeNotifier<WindowNotifier>(window, &ref.container());
    // The session channel is served before the saved state is applied, and the provider's value
    // becomes available only after initWindowState.
    serveSession(QPointer<WindowNotifier>(notifier.get()));
    co_await notifier->initWindowState();
    co_return WindowNotifierHandle{notifier};
}

} // namespace

const AsyncProvider<WindowNotifierHandle> windowNotifierProvider(QStringLiteral("windowNotifierProvider"),
                                                                 Lifetime::keepAlive, buildWindowNotifier);

// Asks QSystemTrayIcon whether the desktop offers a tray.
const Provider<bool> systemTrayAvailableProvider(QStringLiteral("systemTrayAvailableProvider"), Lifetime::keepAlive,
                                                 [](Ref &) { return QSystemTrayIcon::isSystemTrayAvailable(); });

const Provider<ProcessEnd> processEndProvider(QStringLiteral("processEndProvider"), Lifetime::keepAlive,
                                              [](Ref &) -> ProcessEnd {
                                                  // Queued, so quit runs only after the current event
                                                  // has been handled.
                                                  return [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
                                              });

} // namespace wendrake

#include "window_notifier.moc"
