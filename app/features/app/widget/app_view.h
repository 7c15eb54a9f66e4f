#pragma once

#include "app_lifecycle.h"
#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/router/app_router.h"
#include "core/router/breakpoint.h"
#include "core/utils/low_battery.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wendrake {

// What the root view `App` derives and keeps running: the router, the locale and its direction,
// the width class reported after the frame, the services kept alive for the life of the view,
// the lifecycle (re-initialising the core when the program comes back), and the start-of-run
// checks after the first frame and 20 s after the first build.
class AppView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    WENDRAKE_APP_LOGGER(App)
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(wendrake::AppRouter *router READ router NOTIFY containerChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QObject *notifications READ notifications NOTIFY containerChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY localeChanged)
    Q_PROPERTY(bool mobileLayout READ mobileLayout NOTIFY breakpointChanged)
    // Animations run only while the window can be seen.
    Q_PROPERTY(bool appSeen READ appSeen NOTIFY appSeenChanged)

public:
    explicit AppView(QObject *parent = nullptr);
    ~AppView() override;

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    AppRouter *router() const { return m_router.get(); }
    static QString title() { return QStringLiteral("Wendrake"); }
    QObject *notifications() const;
    QString localeName() const;
    bool rightToLeft() const;
    bool mobileLayout() const { return m_breakpoint && *m_breakpoint == Breakpoints::mobile; }
    bool appSeen() const { return AmbientGates::instance().appSeen(); }

    // The view's width, measured on every layout; the class is reported after the next frame when
    // it changed.
    Q_INVOKABLE void measure(qreal width);
    // A lifecycle state from the platform.
    void seeLifecycle(AppLifecycleState state);
    static int releaseCheckDelayMs() { return 20000; }

signals:
    void containerChanged();
    void windowChanged();
    void localeChanged();
    void breakpointChanged();
    void appSeenChanged();
    // The program came back to the foreground; the core service is initialised again.
    void resumed();
    // After the first frame: the crash-report check.
    void firstFrameShown();
    // 20 s after the first build: the release check.
    void releaseCheckDue();

private:
    void mount();
    void onResume();
    void windowVisibilityChanged();
    void updateAmbientAllowed();
    // The start-up release check; a newer release shows the new-version dialog with Ignore.
    static QCoro::Task<void> releaseCheck(QPointer<ProviderContainer> container);

    QPointer<ProviderContainer> m_container;
    QPointer<QQuickWindow> m_window;
    std::shared_ptr<AppRouter> m_router;
    AppLifecycleListener m_lifecycle;
    Subscription m_localeWatch;
    Subscription m_breakpointWatch;
    std::vector<Subscription> m_keepAlive;
    std::optional<Breakpoints> m_breakpoint;
    std::optional<Breakpoints> m_reported;
    std::optional<AppLifecycleState> m_state;
    LowBatteryWatch m_battery;
    std::optional<QString> m_connectionStatus;
    Subscription m_connectionWatch;
    bool m_mounted = false;
    bool m_firstFrameSeen = false;
    QTimer m_releaseCheck;
    QMetaObject::Connection m_frameConnection;
};

} // namespace wendrake
