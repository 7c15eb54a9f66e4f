// The profiles page, its tiles and the dialogs it opens, over the stand-in engine and a real
// profile store, light and dark, written beside the tour's pictures as <screen>-<theme>.png.
#include "connection_fixture.h"

#include "../support/subscription_server.h"
#include "../profiles_page/dialog_window.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_preferences.h"
#include "features/profile/notifier/update_profile_notifier.h"
#include "core/dialog/dialog_notifier.h"
#include "features/profile/overview/profiles_page_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>


namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

// Photographs the profiles page, its tile states and the dialogs it opens, in light and then dark.
// Setup starts the connection fixture and makes a local subscription server answer four paths. It
// stores five profiles pointing at those paths, then builds a QML window around ProfilesPage and
// takes the page's model from it. dialog takes each dialog's task, waits for its route,
// photographs it, dismisses it and runs the task to the end. answerWith returns its value as soon
// as it is awaited, to supply content a share dialog waits for.
QCoro::Task<std::expected<QString, QString>> answerWith(std::expected<QString, QString> value)
{
    co_return value;
}

// Never answers while the picture is taken.
QCoro::Task<std::expected<QString, QString>> answerLate()
{
    QTimer timer;
    timer.setSingleShot(true);
    // Twenty seconds is far longer than dialog waits before its shot (300 ms plus 350 ms), so the
    // share dialog is photographed while still loading.
    timer.start(20s);
    co_await timer;
    co_return std::unexpected(QStringLiteral("late"));
}

IsoDateTime inDays(double days)
{
    // Fractional days are scaled by 86400 seconds and cut to microseconds. inDays(20.5) lies 20
    // days and 12 hours ahead, and inDays(-3) lies three days back.
    const auto at = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::microseconds>(
                                                            std::chrono::duration<double, std::ratio<86400>>(days));
    return IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(at), true};
}

class ProfilesScreens : public test::ConnectionFixture {
protected:
    void SetUp() override
    {
        out = qEnvironmentVariable("WENDRAKE_SCREENS_DIR");
        if (out.isEmpty())
            out = outDir.path();
        QDir().mkpath(out);
        // start() comes first because the container handed to the theme controller and to the
        // window below is the fixture's.
        start();
        test::registerViews();
        ThemeController::instance()->setContainer(container.get());
        // /ok answers with a one-line vless link. /ok2 gets a copy of that answer, so profile 4
        // has its own path that succeeds.
        server.answers[u"/ok"_qs] = test::Answer{200, {}, "vless://00000000-0000-4000-8000-000000000001@10.0.0.1:443?security=tls#a\n"};
        server.answers[u"/ok2"_qs] = server.answers[u"/ok"_qs];
        // /hang is the pinned profile's path, and the test expects that profile to stay
        // "updating". /fail answers 500, so the expired profile's update fails.
        server.answers[u"/hang"_qs] = test::Answer{200, {}, {}, true};
        server.answers[u"/fail"_qs] = test::Answer{500, {}, "no"};
        // The profiles are stored before the window exists, so the page's model loads all five.
        storeFixtureProfiles();

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The window is built from inline QML. The container property is set at creation and
        // passed on to the page, and the page alias is how C++ reaches the page.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Wendrake\n"
                          "ApplicationWindow { id: w; width: 900; height: 720; visible: true\n"
                          "  property QtObject container: null\n"
                          "  color: Theme.theme.scaffoldBackground\n"
                          "  Material.theme: Theme.dark ? Material.Dark : Material.Light\n"
                          "  Material.primary: Theme.theme.colorScheme.primary\n"
                          "  Material.accent: Theme.theme.colorScheme.primary\n"
                          "  Material.background: Theme.theme.colorScheme.surface\n"
                          "  Material.foreground: Theme.theme.colorScheme.onSurface\n"
                          "  property alias page: profilesPage\n"
                          "  ProfilesPage { id: profilesPage; anchors.fill: parent; container: w.container } }",
                          QUrl(QStringLiteral("file:///test/ProfilesWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"container"_qs, QVariant::fromValue<QObject *>(container.get())}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        rootNavKey().attach(window.get(), &engine);
        // The model is read from the page's profilesModel property. Waiting for five rows makes
        // sure every profile stored above has reached it.
        page = window->property("page").value<QObject *>()->property("profilesModel").value<ProfilesPageModel *>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([&] { return page->profiles()->count() == 5; }));
    }
    void TearDown() override
    {
        // The navigator is detached before the window it was attached to is destroyed. The theme
        // controller is cleared before the fixture's own teardown runs.
        rootNavKey().detach();
        window.reset();
        ThemeController::instance()->setContainer(nullptr);
        ConnectionFixture::TearDown();
    }

    void storeFixtureProfiles()
    {
        // gib is 2^30 = 1,073,741,824, so gib * 50 is 53,687,091,200. Every figure below is a
        // multiple of it.
        const std::int64_t gib = std::int64_t(1) << 30;
        RemoteProfileEntity active = subscriptionProfile(1);
        active.name = u"Main subscription"_qs;
        active.url = server.url(u"/ok"_qs);
        active.subInfo = SubscriptionInfo{gib * 3, gib * 9, gib * 50, inDays(20.5)};
        storeProfile(ProfileEntity::remote(active));

        RemoteProfileEntity pinned = subscriptionProfile(2);
        pinned.active = false;
        pinned.pinned = true;
        pinned.name = u"Pinned 🇩🇪 unlimited"_qs;
        pinned.url = server.url(u"/hang"_qs);
        // The pinned profile's third figure is INT64_MAX and its date is more than a year ahead.
        pinned.subInfo = SubscriptionInfo{gib * 120, gib * 40, INT64_MAX, inDays(400)};
        storeProfile(ProfileEntity::remote(pinned));

        RemoteProfileEntity expired = subscriptionProfile(3);
        expired.active = false;
        expired.name = u"Old trial"_qs;
        expired.url = server.url(u"/fail"_qs);
        // The expired profile's date lies three days in the past.
        expired.subInfo = SubscriptionInfo{gib * 2, gib * 8, gib * 10, inDays(-3)};
        storeProfile(ProfileEntity::remote(expired));

        RemoteProfileEntity plain = subscriptionProfile(4);
        plain.active = false;
        plain.name = u"Work (no figures)"_qs;
        plain.url = server.url(u"/ok2"_qs);
        // This profile is stored with no subscription figures at all.
        storeProfile(ProfileEntity::remote(plain));

        LocalProfileEntity local;
        // The local profile has id 5 and was last updated now. It is the fifth of the five rows
        // SetUp waits for.
        local.id = profileId(5);
        local.name = u"My own configuration"_qs;
        local.lastUpdate = now();
        storeProfile(ProfileEntity::local(local));
    }

    void shoot(const QString &screen)
    {
        // Waits 350 ms, then writes out/<screen>-<theme>.png.
        QTest::qWait(350);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = out + u'/' + screen + u'-' + theme + u".png"_qs;
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    // A dialog shot: waits for it, takes the picture, closes it and lets the operation end.
    template <typename T> void dialog(const QString &name, QCoro::Task<T> task, std::function<void()> before = {})
    {
        // Waits up to 3 s for a route and fails naming the screen if none appears. An optional
        // before step acts on the open dialog ahead of the shot. Dismissing the top route closes
        // the dialog so run can finish its task, and the last 250 ms lets it close before the next
        // dialog.
        ASSERT_TRUE(waitUntil([] { return !rootNavKey().routes().isEmpty(); }, 3s)) << name.toStdString();
        QTest::qWait(300);
        if (before)
            before();
        shoot(name);
        rootNavKey().routes().constLast()->dismiss();
        run(std::move(task));
        QTest::qWait(250);
    }
    QQuickItem *find(const QString &name) const
    {
        QQuickItem *found = nullptr;
        // Depth-first walk where the first visible item with that object name wins. Children are
        // searched whether or not their parent matched.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (found)
                return;
            if (item->objectName() == name && item->isVisible()) {
                found = item;
                return;
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        // The walk starts from the content item's parent when there is one, otherwise from the
        // content item.
        walk(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
        return found;
    }
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // Clicks at the item's centre mapped to scene coordinates. A null item fails the assert
        // and no click happens.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    QString updateState(int n) const
    {
        // Scans the rows linearly for profile n and returns an empty string when it is absent.
        for (const auto &row : page->profiles()->rows())
            if (row.id == profileId(n))
                return row.updateState;
        return {};
    }

    QTemporaryDir outDir;
    QString out;
    QString theme;
    test::SubscriptionServer server;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    ProfilesPageModel *page = nullptr;
};

TEST_F(ProfilesScreens, PageTilesAndDialogsInBothThemes)
{
    // The dialog notifier is read once and used in both theme passes.
    const auto dialogs = container->read(dialogNotifierProvider);
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        theme = mode == AppThemeMode::light ? u"light"_qs : u"dark"_qs;
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));
        shoot(u"profiles-page"_qs);

        // Updating, failed and succeeded marks side by side.
        page->update(profileId(2));
        page->update(profileId(3));
        page->update(profileId(4));
        ASSERT_TRUE(waitUntil([&] {
            return updateState(2) == u"updating"_qs && updateState(3) == u"failed"_qs && updateState(4) == u"succeeded"_qs;
        })) << updateState(2).toStdString() << updateState(3).toStdString() << updateState(4).toStdString();
        shoot(u"profiles-page-updating"_qs);
        // The failed update shows why in its dialog; the marks go back to rest once it is closed.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // Only profiles 3 and 4 are checked for idle; profile 2's state is not checked here.
        ASSERT_TRUE(waitUntil([&] { return updateState(3) == u"idle"_qs && updateState(4) == u"idle"_qs; }));

        // find returns the first visible menu button, so the first tile's menu opens.
        click(find(u"profileMenuButton"_qs));
        QTest::qWait(300);
        shoot(u"profiles-tile-menu"_qs);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTest::qWait(300);

        // The remove-inactive flow's task is handed to dialog to photograph and dismiss.
        dialog(u"dialog-remove-inactive"_qs, page->removeInactiveFlow());

        dialog(u"dialog-share-remote"_qs,
               dialogs->showShareProfile(u"Main subscription"_qs,
                                         u"https://sub.example.net/link/1?token=abc#Main%20subscription"_qs,
                                         [] { return answerWith(u"{\n  \"outbounds\": []\n}"_qs); }));
        // The local share passes no link, only the fetched content: 3000 spaces ahead of "{}",
        // 3002 characters.
        dialog(u"dialog-share-local"_qs,
               dialogs->showShareProfile(u"My own configuration"_qs, std::nullopt,
                                         [] { return answerWith(QString(3000, u' ') + u"{}"_qs); }));
        // A one-outbound configuration, captured by each proxy share below.
        const QString proxy = uR"({"outbounds": [{"type": "vless", "tag": "🇩🇪 Frankfurt", "server": "203.0.113.7",
            "server_port": 443, "uuid": "00000000-0000-4000-8000-000000000001"}]})"_qs;
        dialog(u"dialog-share-proxy"_qs,
               dialogs->showShareProxy(u"🇩🇪 Frankfurt"_qs, u"Share proxy"_qs, u"This proxy's configuration"_qs,
                                       [proxy] { return answerWith(proxy); }));
        // The before step clicks the copy button and waits 150 ms, so the picture shows the dialog
        // after the copy.
        dialog(u"dialog-share-copied"_qs,
               dialogs->showShareProxy(u"🇩🇪 Frankfurt"_qs, std::nullopt, std::nullopt,
                                       [proxy] { return answerWith(proxy); }),
               [&] {
                   click(find(u"copyConfig"_qs));
                   QTest::qWait(150);
               });
        // answerLate keeps the content pending through the shot.
        dialog(u"dialog-share-loading"_qs,
               dialogs->showShareProfile(u"Main subscription"_qs, std::nullopt, [] { return answerLate(); }));
        // The content fetch fails with the message "no core".
        dialog(u"dialog-share-failed"_qs,
               dialogs->showShareProfile(u"Main subscription"_qs, std::nullopt,
                                         [] { return answerWith(std::unexpected(u"no core"_qs)); }));
        dialog(u"dialog-share-too-large"_qs,
               dialogs->showShareProfile(u"Big subscription"_qs, std::nullopt,
                                         [] { return answerWith(QString(5 * 1024 * 1024, u' ') + u"{}"_qs); }));
    }
}

} // namespace
} // namespace wendrake
