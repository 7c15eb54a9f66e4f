/*
 * Backs the root QML view. Once a provider container is set, the view mounts once. It reads the
 * router, follows the locale, keeps services alive, and tracks the connection status, the width
 * class, the platform lifecycle and the window's visibility. Lifecycle, focus, visibility, battery
 * and the app-seen gate together decide whether ambient motion may run. A single-shot timer
 * started at mount runs the release check. The window's first swapped frame emits firstFrameShown
 * once.
 */
#include "app_view.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "core/localization/locale_preferences.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/app/router/router_notifier.h"
#include "features/profile/worker/foreground_profiles_update_notifier.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <QGuiApplication>
#include <QLocale>

namespace wendrake {

// The listener calls onResume, which emits resumed and initialises the core service again.
AppView::AppView(QObject *parent) : QObject(parent), m_lifecycle([this] { onResume(); })
{
    // Single-shot and started only in mount, so the release check runs once, 20 s after mounting.
    m_releaseCheck.setSingleShot(true);
    m_releaseCheck.setInterval(releaseCheckDelayMs());
    auto &gates = AmbientGates::instance();
    connect(&gates, &AmbientGates::appSeenChanged, this, &AppView::appSeenChanged);
    connect(&gates, &AmbientGates::appSeenChanged, this, &AppView::updateAmbientAllowed);
    connect(&gates, &AmbientGates::windowFocusedChanged, this, &AppView::updateAmbientAllowed);
    connect(&m_battery, &LowBatteryWatch::lowChanged, this, &AppView::updateAmbientAllowed);
    connect(&m_releaseCheck, &QTimer::timeout, this, [this] {
        loggy().debug(QStringLiteral("release check due"));
        emit releaseCheckDue();
        if (m_container)
            launchDetached(releaseCheck(m_container));
    });
}

AppView::~AppView()
{
    disconnect(m_frameConnection);
}

void AppView::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    // Non-container objects, the same container and any container after the first mount are
    // ignored, so mount runs at most once.
    if (!typed || typed == m_container || m_mounted)
        return;
    m_container = typed;
    mount();
    emit containerChanged();
}

void AppView::mount()
{
    m_mounted = true;
    m_router = m_container->read(routerNotifierProvider);
    L10n::instance()->follow(*m_container);
    m_localeWatch = m_container->watch(localePreferencesProvider, this, [this](const auto &) { emit localeChanged(); });
    // Kept alive for as long as the view lives.
    m_keepAlive.push_back(m_container->listen(foregroundProfilesUpdateNotifierProvider, [](const auto &, const auto &) {}));
    m_keepAlive.push_back(m_container->listen(updatePromptProvider, [](const auto &, const auto &) {}));
    m_breakpointWatch = m_container->watch(activeBreakpointNotifierProvider, this, [this](const auto &) {});
    // Looping decorations move for a while after every change of the connection's status.
    m_connectionWatch = m_container->listen(
        connectionNotifierProvider,
        [this](const auto &, const std::shared_ptr<ConnectionNotifier> &next) {
            const auto &status = next->state().value();
            const std::optional<QString> text = status ? std::optional<QString>(next->statusText()) : std::nullopt;
            // Only a present status whose text changed wakes ambient motion; a missing status or a
            // repeated text does nothing.
            if (!text || text == m_connectionStatus)
                return;
            m_connectionStatus = text;
            AmbientGates::instance().wakeAmbientMotion();
        },
        true);
    m_battery.start();

    // Only a GUI application has a state; the current state is seen at once because no change
    // signal has fired yet.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { seeLifecycle(lifecycleOfApplicationState(state)); });
        seeLifecycle(lifecycleOfApplicationState(QGuiApplication::applicationState()));
    }
    m_releaseCheck.start();
    emit localeChanged();
}

void AppView::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    // Every connection from the old window to this object is dropped before switching.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    disconnect(m_frameConnection);
    m_window = window;
    if (m_window) {
        connect(m_window, &QWindow::visibilityChanged, this, &AppView::windowVisibilityChanged);
        // Frame watching is set up only until the first frame is seen; later windows do not set it
        // up again.
        if (!m_firstFrameSeen)
            m_frameConnection = connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
                disconnect(m_frameConnection);
                // The disconnect makes the lambda run once; the flag check still stops a second
                // emission.
                if (m_firstFrameSeen)
                    return;
                m_firstFrameSeen = true;
                emit firstFrameShown();
            });
        // Reports the new window's current visibility at once instead of waiting for a change.
        windowVisibilityChanged();
    }
    emit windowChanged();
}

QObject *AppView::notifications() const
{
    if (!m_container)
        return nullptr;
    return m_container->read(inAppNotificationControllerProvider).get();
}

QString AppView::localeName() const
{
    // Defaults apply until a container is set: English, left to right.
    if (!m_container)
        return QStringLiteral("en");
    return m_container->read(localePreferencesProvider)->localeName();
}

bool AppView::rightToLeft() const
{
    if (!m_container)
        return false;
    return QLocale(languageCode(m_container->read(localePreferencesProvider)->state())).textDirection() ==
           Qt::RightToLeft;
}

void AppView::measure(qreal width)
{
    const Breakpoint breakpoint = Breakpoint::ofWidth(width);
    // Only a change of class matters; widths within the same class emit nothing.
    if (m_breakpoint == breakpoint.activeBreakpoint)
        return;
    m_breakpoint = breakpoint.activeBreakpoint;
    emit breakpointChanged();
    // Not during the layout that measured it.
    QTimer::singleShot(0, this, [this] {
        // The deferred report is dropped when the current class was already reported, so quick
        // back-and-forth changes report only what is current when the timer fires.
        if (!m_container || !m_breakpoint || m_reported == m_breakpoint)
            return;
        m_reported = m_breakpoint;
        m_container->read(activeBreakpointNotifierProvider)->update(*m_breakpoint);
    });
}

void AppView::seeLifecycle(AppLifecycleState state)
{
    // Stored first, because updateAmbientAllowed reads it.
    m_state = state;
    m_lifecycle.handle(state);
    AmbientGates::instance().seeLifecycle(state);
    updateAmbientAllowed();
}

void AppView::onResume()
{
    emit resumed();
    if (!m_container)
        return;
    // Not awaited: the facade reports its own failures.
    m_container->read(quorvelCoreServiceProvider)->init();
}

void AppView::windowVisibilityChanged()
{
    if (!m_window)
        return;
    const auto visibility = m_window->visibility();
    // A hidden or minimised window counts as not seen by the ambient gates.
    AmbientGates::instance().seeWindow(visibility == QWindow::Hidden || visibility == QWindow::Minimized);
}

QCoro::Task<void> AppView::releaseCheck(QPointer<ProviderContainer> container)
{
    auto notifier = container->read(appUpdateNotifierProvider);
    const std::optional<RemoteVersionEntity> release = co_await notifier->checkOnStart();
    // The container may have gone during the check, so it is tested together with the result.
    if (!release || !container)
        co_return;
    const auto info = container->read(appInfoProvider);
    // Without app info yet, the dialog gets an empty current version.
    const QString current = info.hasValue() ? info.requireValue().presentVersion() : QString();
    auto dialogs = container->read(dialogNotifierProvider);
    const QVariant shown = QVariant::fromValue(*release);
    co_await dialogs->showNewVersion(true, current, shown);
}

void AppView::updateAmbientAllowed()
{
    const auto &gates = AmbientGates::instance();
    // Allowed only when the window is focused, the app is seen, the battery is not low and the
    // state is not inactive; an unknown state counts as not inactive.
    const bool allowed = gates.windowFocused() && gates.appSeen() && !m_battery.low() &&
                         m_state != AppLifecycleState::inactive;
    AmbientGates::instance().allowAmbientMotion(allowed);
}

} // namespace wendrake
