// The home page and the introduction in the screen tour, light and dark: the home page without a
// profile, connecting, connected, offering the fastest proxy, with a dead proxy, failed and
// 400 px wide; the introduction after its automatic selection, with a focused link, with each
// picker open and after Start. Connection, proxies and statistics are scripted.
#include "core/app_info/app_info.h"
#include "core/localization/locale_preferences.h"
#include "core/preferences/general_preferences.h"
#include "core/preferences/preferences_store.h"
#include "core/router/root_nav_key.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_preferences.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/home/widget/tovrel_button_model.h"
#include "features/intro/widget/intro_selection.h"
#include "features/intro/widget/region_lookup.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/active_proxy_delay_indicator.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/stats/stats_notifier.h"
#include "support/scripted_proxy_repository.h"
#include "support/test_app_info.h"
#include "support/test_support.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::findVisible;
using test::run;

// Builds a VLESS outbound that shows its tag as its display name and has the given URL-test delay;
// a country adds fixed IP information so the view has a country code and an organisation to show,
// while an empty country leaves ipinfo unset.
qcore::OutboundInfo proxy(const char *tag, int delay, const char *country = "")
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_tagdisplay(tag);
    o.set_type("VLESS");
    o.set_urltestdelay(delay);
    // country is a C string that defaults to empty, so its first character tells whether one was
    // passed.
    if (*country) {
        o.mutable_ipinfo()->set_ip("1.2.3.4");
        o.mutable_ipinfo()->set_country_code(country);
        o.mutable_ipinfo()->set_org("Hetzner Online GmbH");
    }
    return o;
}

// The main groups: the selector with `server` first and, with `lowest`, an answering fastest group.
qcore::OutboundGroupList groupsWith(qcore::OutboundInfo server, bool lowest)
{
    // The selector is selectable, names server as selected and holds it as its only item; the
    // optional lowest group holds one proxy with an 88 ms delay.
    qcore::OutboundGroupList list;
    auto *select = list.add_items();
    select->set_tag("select");
    select->set_selectable(true);
    select->set_selected(server.tag());
    *select->add_items() = std::move(server);
    if (lowest) {
        auto *fastest = list.add_items();
        fastest->set_tag("lowest");
        *fastest->add_items() = proxy("\U0001F1F3\U0001F1F1 Amsterdam", 88, "nl");
    }
    return list;
}

// Fixture for the screen tour: a container over a temporary preferences file in which the service
// state, proxy lists, profiles and statistics are scripted, a QML engine whose Theme singleton is
// tied to that container, and a message handler that fails the test on any QML warning. Pictures
// go to WENDRAKE_SCREENS_DIR, or to a temporary directory when it is unset.
class HomeScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset or empty variable sends the pictures into outDir, which is removed along with
        // the fixture.
        out = qEnvironmentVariable("WENDRAKE_SCREENS_DIR");
        if (out.isEmpty())
            out = outDir.path();
        QDir().mkpath(out);
        test::useMaterialViews();
        auto opened = PreferencesStore::open(home.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        repository = std::make_shared<test::ScriptedProxyRepository>();
        // All three streams replay their last value, so a page created after a value was added
        // still starts from it.
        any = std::make_unique<StreamController<bool>>(StreamController<bool>::Options{.replay = true});
        profiles = std::make_unique<StreamController<std::optional<ProfileEntity>>>(
            StreamController<std::optional<ProfileEntity>>::Options{.replay = true});
        stats = std::make_unique<StreamController<qcore::SystemInfo>>(
            StreamController<qcore::SystemInfo>::Options{.replay = true});
        // This single sample, 2,400,000 down and 310,000 up, is the only value the statistics
        // stream receives in these tests.
        qcore::SystemInfo speeds;
        speeds.set_downlink(2'400'000);
        speeds.set_uplink(310'000);
        stats->add(speeds);
        // The service-running and delay-pill providers both return the running member when they
        // are built, which is why setRunning invalidates both after changing it; the region source
        // is fixed so the introduction's automatic choice is the same on each run.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(*store),
            appInfoProvider.overrideWithValue(test::testAppInfo()),
            serviceRunningProvider.overrideWith([this](Ref &) { return running; }),
            delayPillShownProvider.overrideWith([this](Ref &) { return running; }),
            proxyRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProxyRepository>(repository)),
            hasAnyProfileProvider.overrideWith([this](Ref &) { return any->stream(); }),
            activeProfileProvider.overrideWith([this](Ref &) { return profiles->stream(); }),
            statsNotifierProvider.overrideWith([this](Ref &) { return stats->stream(); }),
            // Tehran time: the introduction picks Iran and Persian by itself.
            regionSourceProvider.overrideWithValue(RegionSource{
                .offsetMinutes = [] { return 210; },
                .zoneName = [] { return QStringLiteral("asia/tehran"); },
                .localeName = [] { return QStringLiteral("en_US"); },
            }),
            regionLookupSettingsProvider.overrideWithValue(RegionLookupSettings{}),
        });
        // Both the process's theme controller and the engine's Theme singleton get the container;
        // TearDown clears both before the container is destroyed.
        ThemeController::instance()->setContainer(container.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The views read the engine's own Theme, which is not always the process's instance.
        engineTheme()->setContainer(container.get());
        // The previous handler is kept so TearDown can put it back.
        previous = qInstallMessageHandler(collect);
    }

    void TearDown() override
    {
        // The page and window are closed first, before the theme controllers lose the container
        // and before the container is destroyed.
        closePage();
        ThemeController::instance()->setContainer(nullptr);
        engineTheme()->setContainer(nullptr);
        container.reset();
        qInstallMessageHandler(previous);
        // Any QML warning collected during the test fails it, with all of them joined into the
        // message.
        EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
        warnings().clear();
    }

    static QStringList &warnings()
    {
        // A function-local static, since collect is installed as a plain function pointer and
        // cannot reach the fixture.
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Only warnings and worse whose text names a .qml file are kept, but every message is
        // still printed to stderr.
        if (type >= QtWarningMsg && message.contains(QStringLiteral(".qml")))
            warnings() << message;
        fprintf(stderr, "%s\n", qPrintable(message));
    }

    void showPage(const char *file, int width)
    {
        // Each page gets a fresh window that the QML makes 1280 by 720 and that is then resized to
        // the requested width; its Material theme and background follow Theme, so changeTheme
        // repaints it.
        QQmlComponent windowComponent(&engine);
        windowComponent.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Wendrake\n"
                                "ApplicationWindow { width: 1280; height: 720; visible: true\n"
                                "  Material.theme: Theme.dark ? Material.Dark : Material.Light\n"
                                "  color: Theme.theme.scaffoldBackground }",
                                QUrl(QStringLiteral("file:///test/HomeWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(windowComponent.create()));
        ASSERT_TRUE(window) << windowComponent.errorString().toStdString();
        window->resize(width, 720);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The root navigator is attached to this window before the page is created, so dialogs and
        // pickers the page opens land in it; closePage detaches it again.
        rootNavKey().attach(window.get(), &engine);
        QQmlComponent component(&engine, QUrl(QString::fromLatin1(file)));
        // The page receives the container as its initial container property, so its bindings can
        // read it from the start.
        const QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())}};
        page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        // The page becomes a child of the window's content item and is sized to the requested
        // width and 720 high.
        page->setParentItem(window->contentItem());
        page->setSize(QSizeF(width, 720));
    }
    void closePage()
    {
        // The navigator is detached before the page and window go, and the page is released before
        // the window it sits in.
        rootNavKey().detach();
        page.reset();
        window.reset();
    }

    void shoot(const QString &name, const QString &theme)
    {
        QTest::qWait(1000); // the glow's 900 ms and the cross-fades
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        // Files are named <name>-<theme>.png, for example home-connected-dark.png.
        const QString path = out + u'/' + name + u'-' + theme + QStringLiteral(".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    QQuickItem *shown(const QString &name) const
    {
        // The search starts at the content item's parent when there is one, so items placed beside
        // the content, not only inside it, are found too.
        QQuickItem *top = window->contentItem()->parentItem();
        return findVisible(top ? top : window->contentItem(), name);
    }
    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        // Waits up to three seconds for a visible item with that name, clicks its centre in scene
        // coordinates, then lets 100 ms pass for the reaction.
        test::waitUntil([&] { return (target = shown(name)) != nullptr; }, std::chrono::seconds(3));
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        QTest::qWait(100);
    }
    void setRunning(bool on)
    {
        running = on;
        container->invalidate(serviceRunningProvider);
        container->invalidate(delayPillShownProvider);
    }
    ThemeController *engineTheme()
    {
        // qmlTypeId gives a negative id when no Wendrake Theme type is registered; in that case,
        // or when the engine returns no instance, the process's controller is used.
        const int id = qmlTypeId("Wendrake", 1, 0, "Theme");
        auto *theme = id >= 0 ? engine.singletonInstance<ThemeController *>(id) : nullptr;
        return theme ? theme : ThemeController::instance();
    }
    // The look in force, once its change has run.
    void changeTheme(AppThemeMode mode)
    {
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));
        // Waits until the controller's dark flag matches the dark flag of its current theme, the
        // point at which the change has been applied.
        ASSERT_TRUE(test::waitUntil([this] {
            ThemeController *theme = engineTheme();
            return theme->theme().dark() == theme->dark();
        }));
    }
    // Null until the page has created a button model with that object name; callers check it with
    // ASSERT_TRUE before use.
    TovrelButtonModel *button() const { return page->findChild<TovrelButtonModel *>(QStringLiteral("homeButtonModel")); }

    QTemporaryDir outDir, home;
    QString out;
    std::unique_ptr<PreferencesStore> store;
    std::shared_ptr<test::ScriptedProxyRepository> repository;
    std::unique_ptr<StreamController<bool>> any;
    std::unique_ptr<StreamController<std::optional<ProfileEntity>>> profiles;
    std::unique_ptr<StreamController<qcore::SystemInfo>> stats;
    std::unique_ptr<ProviderContainer> container;
    // Read by the two overridden providers each time they are built.
    bool running = false;
    // Members are destroyed in reverse order: page, then window, then the engine that created
    // them.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;
    QtMessageHandler previous = nullptr;
};

TEST_F(HomeScreens, HomeInEachLook)
{
    const char *file = "qrc:/qt/qml/Wendrake/features/home/widget/HomePage.qml";
    using State = ConnectionState;
    LocalProfileEntity local;
    local.id = QStringLiteral("7b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d");
    local.name = QStringLiteral("Work subscription");
    local.active = true;
    // Each look starts again from no profile and a stopped service, because the previous pass
    // ended connected on a 400 px page.
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        // These values are added before the page is created; the streams replay them to it.
        any->add(false);
        profiles->add(std::nullopt);
        setRunning(false);
        showPage(file, 1280);
        changeTheme(mode);
        ASSERT_TRUE(button());
        // The connection state is set directly on the button model, not through the connection
        // notifier.
        button()->setState(State::data(ConnectionStatus::disconnected()));
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("profile_add_button")) != nullptr; }));
        shoot(QStringLiteral("home-no-profile"), theme);
        click(QStringLiteral("homeSettingsMenuButton"));
        shoot(QStringLiteral("home-settings-menu"), theme);
        // Escape closes the settings menu before the next picture.
        QTest::keyClick(window.get(), Qt::Key_Escape);

        any->add(true);
        profiles->add(ProfileEntity::local(local));
        button()->setState(State::data(ConnectionStatus::connecting()));
        shoot(QStringLiteral("home-connecting"), theme);

        // The service is set running before the proxy list arrives, and the picture waits for the
        // status card's pill to show the selected proxy with its 142 ms delay.
        setRunning(true);
        repository->lists.add(groupsWith(proxy("\U0001F1E9\U0001F1EA Frankfurt", 142, "de"), false));
        button()->setState(State::data(ConnectionStatus::connected()));
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("statusCardPill")) != nullptr; }));
        shoot(QStringLiteral("home-connected"), theme);

        // The selected proxy gets FAILED status and no country; with the lowest group present the
        // page is expected to show the delayOffer item.
        auto failedServer = proxy("\U0001F1E9\U0001F1EA Frankfurt", 65000);
        failedServer.set_status(qcore::FAILED);
        repository->lists.add(groupsWith(failedServer, true));
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("delayOffer")) != nullptr; }));
        shoot(QStringLiteral("home-switch-fastest"), theme);
        // The same failed proxy without a lowest group leaves no faster proxy to offer.
        repository->lists.add(groupsWith(failedServer, false));
        shoot(QStringLiteral("home-unavailable"), theme);

        setRunning(false);
        // A disconnected status that carries an unexpected failure gives the failed picture.
        button()->setState(State::data(
            ConnectionStatus::disconnected(ConnectionFailure::unexpected(Error(QStringLiteral("the core stopped"))))));
        shoot(QStringLiteral("home-failed"), theme);
        closePage();

        // The running flag and proxy list are set before the narrow page is created, so it starts
        // from them at 400 px.
        setRunning(true);
        repository->lists.add(groupsWith(proxy("\U0001F1E9\U0001F1EA Frankfurt", 142, "de"), false));
        showPage(file, 400);
        button()->setState(State::data(ConnectionStatus::connected()));
        shoot(QStringLiteral("home-narrow"), theme);
        closePage();
    }
}

TEST_F(HomeScreens, IntroductionStepByStep)
{
    const char *file = "qrc:/qt/qml/Wendrake/features/intro/widget/IntroPage.qml";
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        // introCompleted is cleared before the page is created, so each pass begins with the
        // introduction unfinished.
        run(container->read(Preferences::introCompleted)->update(false));
        showPage(file, 1280);
        changeTheme(mode);
        const auto selection = container->read(introSelectionProvider);
        // The picture is taken only after the automatic selection has both started and finished.
        ASSERT_TRUE(test::waitUntil([&] { return selection->autoSelectionStarted && !selection->autoSelectionRunning; }));
        shoot(QStringLiteral("intro-auto-selected"), theme);

        QQuickItem *licence = shown(QStringLiteral("stop_license"));
        ASSERT_TRUE(licence);
        // Tab focus is the focus reason that Qt Quick Controls mark as keyboard focus, so the link
        // shows its focused look.
        licence->forceActiveFocus(Qt::TabFocusReason);
        shoot(QStringLiteral("intro-focused-link"), theme);

        click(QStringLiteral("introLocaleTile"));
        shoot(QStringLiteral("intro-language-picker"), theme);
        // Each picker opens as a route on the root navigator; dismissing the last route and
        // waiting 250 ms closes it before the next click.
        rootNavKey().routes().constLast()->dismiss();
        QTest::qWait(250);
        click(QStringLiteral("introRegionTile"));
        shoot(QStringLiteral("intro-region-picker"), theme);
        rootNavKey().routes().constLast()->dismiss();
        QTest::qWait(250);

        // Start is pressed and pictured while the page is starting, and the page is closed right
        // after.
        click(QStringLiteral("introStart"));
        shoot(QStringLiteral("intro-starting"), theme);
        closePage();
        // Back to English for the next theme's pictures of the selection's result.
        run(container->read(localePreferencesProvider)->changeLocale(AppLocale::en));
    }
}

} // namespace
} // namespace wendrake
