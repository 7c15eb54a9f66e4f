// The tray follows the connection: icon, tooltip, menu and the launcher's badge for each status,
// the desktop called only for what changed, and the menu's items acting.
#include "connection/connection_fixture.h"
#include "core/localization/l10n.h"
#include "core/platform/launcher_channels.h"
#include "core/router/named_navigation.h"
#include "core/router/root_nav_key.h"
#include "core/splash/native_splash.h"
#include "core/theme/platform_brightness.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/tray/notifier/system_tray_notifier.h"
#include "features/window/notifier/window_notifier.h"

#include <QAction>
#include <QMenu>
#include <QQmlEngine>
#include <QSystemTrayIcon>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// What the tray showed at one moment.
struct Shown {
    // The path of the icon file the tray is using at that moment.
    QString icon;
    QString toolTip;
    QStringList menu; // label, "(off)" when disabled
    // The defaulted comparison lets history drop repeated identical snapshots and lets std::find
    // look up a given look.
    bool operator==(const Shown &) const = default;
};

// Lets gtest print a Shown in failure messages as icon, tooltip and the comma-joined menu,
// separated by bars.
std::ostream &operator<<(std::ostream &out, const Shown &s)
{
    return out << s.icon.toStdString() << " | " << s.toolTip.toStdString() << " | " << s.menu.join(u',').toStdString();
}

// Runs a real connection through ConnectionFixture with the tray on top of it. It keeps each
// distinct tray snapshot in history, each badge sent to the desktop in badges, each named
// navigation in navigated, and counts requests to end the process in processEnds.
class Tray : public ConnectionFixture {
protected:
    void SetUp() override
    {
        // The splash is a process-wide singleton; resetting it before and after each test keeps
        // one test's window away from the next test.
        NativeSplash::instance().resetForTest();
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // preserve supplies the window that the window notifier later hides and shows; if there is
        // none, the test stops here.
        window = NativeSplash::instance().preserve(qml);
        ASSERT_TRUE(window);
        // Takes over the desktop-status channel: each setStatus call appends its status text to
        // badges and is answered ok, so tests can count the badges sent.
        launcherChannels().setHandler(QString::fromLatin1(kDesktopStatusChannel),
                                      [this](const QString &method, const QVariant &arguments, const MethodReply &reply) {
                                          if (method == QLatin1String("setStatus"))
                                              badges << arguments.toMap().value(QStringLiteral("status")).toString();
                                          reply(MethodResult::ok());
                                      });
        // These overrides replace ending the process with a counter, report the system tray as
        // available, and make named navigation record the route name and report success.
        extraOverrides = {
            processEndProvider.overrideWithValue([this] { ++processEnds; }),
            systemTrayAvailableProvider.overrideWithValue(true),
            namedNavigationProvider.overrideWithValue([this](const QString &name) {
                navigated << name;
                return true;
            }),
        };
        start();
        addProfile(1);
        // The window notifier loads asynchronously; run waits for it, and the test stops if no
        // value arrives.
        ASSERT_TRUE(run(container->future(windowNotifierProvider)).has_value());
        connection = container->read(connectionNotifierProvider);
        // The tray is read only after the connection has settled on Disconnected, so history
        // starts from the resting look.
        ASSERT_TRUE(waitUntil([&] { return is<ConnectionStatus::Disconnected>(); }));
        tray = container->read(systemTrayNotifierProvider);
        // Adds a snapshot on each state change unless it equals the last one, so history lists
        // each distinct look in order with no repeats.
        QObject::connect(tray.get(), &Notifier::stateChanged, [this] {
            if (history.empty() || !(history.back() == shown()))
                history.push_back(shown());
        });
        // The first snapshot, so history.front() is the look before any change.
        history.push_back(shown());
    }
    void TearDown() override
    {
        // The channel handlers and the navigator key are process-wide; clearing them stops a later
        // test from calling into this finished fixture.
        launcherChannels().setHandler(QString::fromLatin1(kDesktopStatusChannel), {});
        launcherChannels().setHandler(QString::fromLatin1(kSessionChannel), {});
        rootNavKey().detach();
        // The tray and the connection are released before the base fixture takes down the
        // container.
        tray.reset();
        connection.reset();
        ConnectionFixture::TearDown();
        NativeSplash::instance().resetForTest();
    }

    template <typename S> bool is() const
    {
        const auto &state = connection->state();
        // Returns false while loading or when there is no value, so a state that is still changing
        // never matches.
        return !state.isLoading() && state.value() && state.value()->is<S>();
    }
    Shown shown() const
    {
        // Without an icon the tooltip is empty. Separators are skipped, and a disabled item gets "
        // (off)" added, as in "Choose location (off)".
        Shown s{tray->tray().iconPath(), tray->tray().icon() ? tray->tray().icon()->toolTip() : QString(), {}};
        if (QMenu *menu = tray->tray().menu())
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    s.menu << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return s;
    }
    QAction *action(const char *key) const
    {
        for (QAction *a : tray->tray().menu()->actions())
            if (a->objectName() == QLatin1String(key))
                return a;
        // Records a test failure and returns null when no menu item has that object name.
        ADD_FAILURE() << "no menu item " << key;
        return nullptr;
    }
    static QString restingIcon()
    {
        // A dark platform gets tray_icon.ico and a light one tray_icon_dark.ico, the same choice
        // TrayModel expects for statuses with no fixed icon.
        return PlatformBrightness::instance().dark() ? QStringLiteral("assets/images/tray_icon.ico")
                                                     : QStringLiteral("assets/images/tray_icon_dark.ico");
    }

    QQmlEngine qml;
    QQuickWindow *window = nullptr;
    QStringList badges;
    QStringList navigated;
    int processEnds = 0;
    std::shared_ptr<ConnectionNotifier> connection;
    std::shared_ptr<SystemTrayNotifier> tray;
    std::vector<Shown> history;
};

} // namespace

TEST(TrayModel, EachStatusHasItsBadgeIconMenuAndTooltip)
{
    const Translations &t = L10n::instance()->translations();
    struct Case {
        ConnectionStatus status;
        DesktopBadgeStatus badge;
        const char *icon; // null: by the platform's brightness
        const char *connection;
        bool connectionOff;
        bool locationOff;
        const char *toolTip;
    };
    // Each row holds the status, its badge, its icon (null when the icon depends on brightness),
    // the connection item's label, whether the connection and location items are disabled, and the
    // tooltip for a delay of 123.
    const Case cases[] = {
        {ConnectionStatus::disconnected(), DesktopBadgeStatus::none, nullptr, "Connect", false, true,
         "Wendrake - Tap to connect"},
        {ConnectionStatus::connecting(), DesktopBadgeStatus::none, "assets/images/tray_icon_disconnected.ico",
         "Connecting…", true, true, "Wendrake - Connecting…"},
        {ConnectionStatus::connected(), DesktopBadgeStatus::ok, "assets/images/tray_icon_connected.ico", "Disconnect",
         false, false, "Wendrake - Connected : 123ms"},
        {ConnectionStatus::waiting(), DesktopBadgeStatus::error, "assets/images/tray_icon_disconnected.ico",
         "Disconnect", false, true, "Wendrake - Searching for freedom…"},
        {ConnectionStatus::noAvailableProxies(), DesktopBadgeStatus::error, "assets/images/tray_icon_disconnected.ico",
         "Disconnect", false, true, "Wendrake - Connection failed"},
        {ConnectionStatus::disconnecting(), DesktopBadgeStatus::none, "assets/images/tray_icon_disconnected.ico",
         "Disconnecting…", true, true, "Wendrake - Disconnecting…"},
        {ConnectionStatus::hotReloading(), DesktopBadgeStatus::none, nullptr, "Applying changes…", true, true,
         "Wendrake - Applying changes…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toString().toStdString());
        // The badge is worked out once and passed on, because the icon and the tooltip are chosen
        // from both the badge and the status.
        const DesktopBadgeStatus badge = badgeOf(c.status);
        EXPECT_EQ(badge, c.badge);
        if (c.icon) {
            // A fixed icon is the same whether the platform is dark or light.
            EXPECT_EQ(trayIconPath(badge, c.status, true), QLatin1String(c.icon));
            EXPECT_EQ(trayIconPath(badge, c.status, false), QLatin1String(c.icon));
        } else {
            EXPECT_EQ(trayIconPath(badge, c.status, true), QStringLiteral("assets/images/tray_icon.ico"));
            EXPECT_EQ(trayIconPath(badge, c.status, false), QStringLiteral("assets/images/tray_icon_dark.ico"));
        }
        const auto menu = trayMenu(c.status, t);
        // Every status has the same five items; only the labels and the enabled flags change.
        ASSERT_EQ(menu.size(), 5u);
        EXPECT_EQ(menu[0], (TrayMenuItem{"connection", "normal", QString::fromUtf8(c.connection), false, c.connectionOff}));
        EXPECT_EQ(menu[1], (TrayMenuItem{"location", "normal", "Choose location", false, c.locationOff}));
        EXPECT_EQ(menu[2].type, QStringLiteral("separator"));
        EXPECT_EQ(menu[3], (TrayMenuItem{"settings", "normal", "Settings", false, false}));
        EXPECT_EQ(menu[4], (TrayMenuItem{"quit", "normal", "Quit", false, false}));
        EXPECT_EQ(trayTooltip(c.status, badge, 123, t), QString::fromUtf8(c.toolTip));
    }
    // A delay of zero is still shown, as "0ms".
    EXPECT_EQ(trayTooltip(ConnectionStatus::connected(), DesktopBadgeStatus::ok, 0, t),
              QStringLiteral("Wendrake - Connected : 0ms"));
    // The fingerprint joins each item's type, key, label and two flags with bars and separates
    // items with semicolons; a separator has an empty key and label.
    EXPECT_EQ(menuFingerprint(trayMenu(ConnectionStatus::disconnected(), t)),
              QStringLiteral("normal|connection|Connect|false|false;normal|location|Choose location|false|true;"
                             "separator|||false|true;normal|settings|Settings|false|false;normal|quit|Quit|false|false"));
    EXPECT_EQ(badgeName(DesktopBadgeStatus::none), QStringLiteral("none"));
    EXPECT_EQ(badgeName(DesktopBadgeStatus::error), QStringLiteral("error"));
    EXPECT_EQ(badgeName(DesktopBadgeStatus::ok), QStringLiteral("ok"));
}

TEST_F(Tray, FollowsARealConnectionOnAndOff)
{
    // At start the connection is Disconnected: the resting icon, Connect enabled and Choose
    // location disabled.
    EXPECT_EQ(history.front(),
              (Shown{restingIcon(), "Wendrake - Tap to connect", {"Connect", "Choose location (off)", "Settings", "Quit"}}));
    EXPECT_EQ(badges, QStringList{QStringLiteral("none")}) << "one badge at start";
    EXPECT_FALSE(tray->error());

    connection->toggleConnection();
    // Waits for Connected; the Connecting look has to appear in history along the way.
    ASSERT_TRUE(waitUntil([&] { return is<ConnectionStatus::Connected>(); }));
    const Shown connecting{"assets/images/tray_icon_disconnected.ico", "Wendrake - Connecting…",
                           {"Connecting… (off)", "Choose location (off)", "Settings", "Quit"}};
    // The tooltip carries the active outbound's delay as the core reports it.
    const auto active = container->read(activeProxyNotifierProvider);
    const auto connectedTip = [&] {
        const auto &state = active->state();
        return QStringLiteral("Wendrake - Connected : %1ms").arg(state.value() ? state.value()->urltestdelay() : 0);
    };
    // A test of the active outbound (failing here: the stand-in's proxy is not reachable) moves it.
    active->urlTest();
    // The delay moves away from 0 only once the test result arrives; only after that can the
    // tooltip be compared with it.
    ASSERT_TRUE(waitUntil([&] { return active->state().value() && active->state().value()->urltestdelay() != 0; }));
    // The tooltip updates asynchronously, so it is polled rather than read once.
    ASSERT_TRUE(waitUntil([&] { return shown().toolTip == connectedTip(); })) << shown().toolTip.toStdString();
    const Shown connected{"assets/images/tray_icon_connected.ico", connectedTip(),
                          {"Disconnect", "Choose location", "Settings", "Quit"}};
    // Connecting may last only briefly, so it is only required to appear somewhere in history, not
    // at a fixed position.
    EXPECT_NE(std::find(history.begin(), history.end(), connecting), history.end());
    EXPECT_EQ(history.back(), connected);
    // Connecting carries the badge none, the same as at start, so nothing is sent for it; only ok
    // is added.
    EXPECT_EQ(badges, (QStringList{QStringLiteral("none"), QStringLiteral("ok")}));

    connection->toggleConnection();
    ASSERT_TRUE(waitUntil([&] { return is<ConnectionStatus::Disconnected>(); }));
    const Shown disconnecting{"assets/images/tray_icon_disconnected.ico", "Wendrake - Disconnecting…",
                              {"Disconnecting… (off)", "Choose location (off)", "Settings", "Quit"}};
    EXPECT_NE(std::find(history.begin(), history.end(), disconnecting), history.end());
    // The tray is back to its resting look, equal to the first snapshot.
    EXPECT_EQ(history.back(), history.front());
    // none is sent once, when Disconnecting replaces Connected; reaching Disconnected keeps none
    // and sends nothing more.
    EXPECT_EQ(badges, (QStringList{QStringLiteral("none"), QStringLiteral("ok"), QStringLiteral("none")}));
}

TEST_F(Tray, RefreshesWithTheSameOutcomeCallNothing)
{
    // calls() counts the tray's calls to the desktop; refreshing with nothing changed must leave
    // both that count and badges as they were.
    const int calls = tray->tray().calls();
    const qsizetype sent = badges.size();
    for (int i = 0; i < 5; ++i)
        tray->refresh();
    // A change of language refreshes too; with the same texts nothing is called.
    emit L10n::instance()->changed();
    EXPECT_EQ(tray->tray().calls(), calls);
    EXPECT_EQ(badges.size(), sent);
}

TEST_F(Tray, MenuItemsAct)
{
    const auto windowNotifier = run(container->future(windowNotifierProvider));
    ASSERT_TRUE(windowNotifier.has_value());
    (*windowNotifier)->hide();
    // hide() takes effect at once; the settings item then has to show the window again.
    ASSERT_FALSE(window->isVisible());
    action("settings")->trigger();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    // Without the shell's navigator there is nowhere to go yet.
    EXPECT_TRUE(navigated.isEmpty());
    // With the navigator attached, the same item now navigates to settings.
    rootNavKey().attach(window, &qml);
    action("settings")->trigger();
    // A short wait lets the queued navigation run.
    QTest::qWait(20);
    EXPECT_EQ(navigated, QStringList{QStringLiteral("settings")});

    action("connection")->trigger();
    ASSERT_TRUE(waitUntil([&] { return is<ConnectionStatus::Connected>(); }));
    // Location is enabled only while Connected, which is why it is triggered after that wait.
    action("location")->trigger();
    QTest::qWait(20);
    EXPECT_EQ(navigated, (QStringList{QStringLiteral("settings"), QStringLiteral("proxies")}));

    // A left click on the icon hides, another shows.
    emit tray->tray().icon()->activated(QSystemTrayIcon::Trigger);
    // Trigger changes visibility synchronously, with no wait needed.
    EXPECT_FALSE(window->isVisible());
    emit tray->tray().icon()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(window->isVisible()) << "the right button only opens the menu";
    emit tray->tray().icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());

    action("quit")->trigger();
    // Quit ends the process through the overridden hook exactly once; by then the tray has been
    // destroyed and the connection stopped.
    ASSERT_TRUE(waitUntil([&] { return processEnds == 1; }, 10s));
    EXPECT_TRUE(tray->tray().isDestroyed());
    EXPECT_TRUE(is<ConnectionStatus::Disconnected>());
}
