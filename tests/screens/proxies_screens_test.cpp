// The proxies page and the keep-top dialog in the screen tour, light and dark: rows in every
// state in both delay styles, keep-top picking, the footer with too few answering and the
// sleeping proxies, both menus, and the dialog with its count picker and region search. The
// group comes from a scripted repository, so every state shows at once.
#include "core/dialog/dialog_notifier.h"
#include "core/preferences/preferences_store.h"
#include "core/router/root_nav_key.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_preferences.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/keep_top/profile_proxies.h"
#include "features/proxy/overview/proxies_preferences.h"
#include "features/settings/data/config_options.h"
#include "support/scripted_proxy_repository.h"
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

using test::run;

// Photographs the proxies overview page and its dialogs, in light and then dark. The fixture's
// container replaces four things: the proxy repository with a scripted one, the active profile
// with a replaying stream holding one local profile, the running flag with the fixture's running
// field, and that profile's proxy count with 300. Each pass builds a window, parents the page into
// it and publishes a built group into the scripted repository. It then clicks through menus and
// dialogs and tears everything down. A message handler gathers QML warnings, and teardown fails
// the test if any arrived. kShownProfile is the id shared by the profile and the count override.
const char *kShownProfile = "7b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d";

using GroupRepository = test::ScriptedProxyRepository;

// Address, country and organisation are set only when a country is given. Rows built without one
// carry no location.
qcore::OutboundInfo row(const char *tag, const char *type, int delay, const char *country = "", const char *org = "")
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_tagdisplay(tag);
    o.set_type(type);
    o.set_urltestdelay(delay);
    o.set_status(qcore::READY);
    if (*country) {
        o.mutable_ipinfo()->set_ip("198.51.100.7");
        o.mutable_ipinfo()->set_country_code(country);
        o.mutable_ipinfo()->set_org(org);
    }
    return o;
}

// Six answer out of a keep of 10; the rest sleep.
qcore::OutboundGroup shownGroup(bool picking)
{
    qcore::OutboundGroup g;
    g.set_tag("select");
    g.set_selectable(true);
    g.set_keeptoppicking(picking);
    // The selected tag is the exact tag of the first row added below.
    g.set_selected("\U0001F1E9\U0001F1EA Frankfurt 1");
    auto add = [&](qcore::OutboundInfo o) { *g.add_items() = std::move(o); };
    add(row("\U0001F1E9\U0001F1EA Frankfurt 1", "VLESS", 142, "de", "Hetzner Online GmbH"));
    add(row("\U0001F1F3\U0001F1F1 Amsterdam", "Trojan", 388, "nl", "Amazon.com, Inc."));
    add(row("\U0001F1EB\U0001F1F7 Paris pinned", "Shadowsocks", 930, "fr", "OVH SAS"));
    add(row("WARP endpoint", "WireGuard \u00B7 \U0001F50D 162.159.192.1:2408", 1710, "us", "Cloudflare, Inc."));
    // Tehran has no country, so it gets no address. Its status is FAILED with a delay of 65000.
    auto failed = row("\U0001F1EE\U0001F1F7 Tehran", "VMess", 65000);
    failed.set_status(qcore::FAILED);
    add(failed);
    auto testing = row("\U0001F1E8\U0001F1E6 Toronto", "TUIC", 0);
    testing.set_status(qcore::CONNECTING);
    add(testing);
    auto timedOut = row("\U0001F1FA\U0001F1F8 Dallas", "Hysteria2", 65000);
    // Dallas keeps its delay of 65000 but is marked resting.
    timedOut.set_resting(true);
    add(timedOut);
    auto insecure = row("\U0001F1EF\U0001F1F5 Tokyo plain", "HTTP", 0, "jp", "");
    // Tokyo has an insecure reason and address info marked as cached. It rests with a sort delay
    // of 420 while its own delay is 0.
    insecure.set_insecurereason("plaintext");
    insecure.mutable_ipinfo()->set_from_cache(true);
    insecure.set_resting(true);
    insecure.set_sortdelay(420);
    add(insecure);
    auto speeds = row("\U0001F1F8\U0001F1EC Singapore", "VLESS", 214, "sg", "DigitalOcean, LLC");
    speeds.set_uploadspeed(2'600'000);
    speeds.set_downloadspeed(5'900'000);
    // Singapore's upload and download speeds are both marked cached, and it rests.
    speeds.set_uploadspeedcached(true);
    speeds.set_downloadspeedcached(true);
    speeds.set_resting(true);
    add(speeds);
    for (int i = 0; i < 6; ++i) {
        // The std::string behind c_str() lives until row returns, and set_tag copies it, so each
        // tag stays whole.
        auto resting = row(("\U0001F1EC\U0001F1E7 London " + std::to_string(i + 1)).c_str(), "VLESS", 0);
        resting.set_resting(true);
        // London 1 to 6 get sort delays 0, 220, 260, 300, 340 and 380.
        resting.set_sortdelay(i == 0 ? 0 : 180 + 40 * i);
        add(resting);
    }
    return g;
}

using test::findVisible;

class ProxiesScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = qEnvironmentVariable("WENDRAKE_SCREENS_DIR");
        if (out.isEmpty())
            out = outDir.path();
        QDir().mkpath(out);
        test::useMaterialViews();
        auto opened = PreferencesStore::open(home.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        // The scripted repository is kept here and also given to the container as a
        // ProxyRepository, so tests push groups into the same object the page reads.
        repository = std::make_shared<GroupRepository>();
        profiles = std::make_unique<StreamController<std::optional<ProfileEntity>>>(
            StreamController<std::optional<ProfileEntity>>::Options{.replay = true});
        LocalProfileEntity local;
        local.id = QString::fromLatin1(kShownProfile);
        local.name = QStringLiteral("Big subscription");
        local.active = true;
        UserOverride user;
        user.keepTop = 10;
        // The pinned tag matches the Paris row's tag exactly. The keep count is 10.
        user.keepTopPinned = QStringList{QStringLiteral("\U0001F1EB\U0001F1F7 Paris pinned")};
        local.userOverride = user;
        profiles->add(ProfileEntity::local(local));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(*store),
            serviceRunningProvider.overrideWith([this](Ref &) { return running; }),
            proxyRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProxyRepository>(repository)),
            activeProfileProvider.overrideWith([this](Ref &) { return profiles->stream(); }),
            profileProxyCountProvider(QString::fromLatin1(kShownProfile)).overrideWithValue(300),
        });
        ThemeController::instance()->setContainer(container.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The handler goes in last, and the previous one is kept so teardown can restore it.
        previous = qInstallMessageHandler(collect);
    }

    void TearDown() override
    {
        // The navigator is detached first, then the page is deleted while its window still exists,
        // and the container outlives both.
        rootNavKey().detach();
        page.reset();
        window.reset();
        ThemeController::instance()->setContainer(nullptr);
        container.reset();
        qInstallMessageHandler(previous);
        // Any collected message fails the test and is printed one per line. The list is then
        // cleared so the next test starts empty.
        EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
        warnings().clear();
    }

    static QStringList &warnings()
    {
        // A function-local static, because collect is a static callback with no fixture object to
        // hold the list.
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Keeps messages whose type is QtWarningMsg or later in the enum and whose text mentions
        // .qml. Every message is still written to stderr.
        if (type >= QtWarningMsg && message.contains(QStringLiteral(".qml")))
            warnings() << message;
        fprintf(stderr, "%s\n", qPrintable(message));
    }

    void showPage(int width)
    {
        QQmlComponent windowComponent(&engine);
        windowComponent.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Wendrake\n"
                                "ApplicationWindow { width: 1280; height: 720; visible: true\n"
                                "  Material.theme: Theme.dark ? Material.Dark : Material.Light\n"
                                "  color: Theme.theme.scaffoldBackground }",
                                QUrl(QStringLiteral("file:///test/ProxiesWindow.qml")));
        // The window is created 1280 wide and resized to the requested width below.
        window.reset(qobject_cast<QQuickWindow *>(windowComponent.create()));
        ASSERT_TRUE(window) << windowComponent.errorString().toStdString();
        // The engine's own theme singleton, which the root view would otherwise hand the container.
        if (auto *theme = engine.singletonInstance<ThemeController *>(qmlTypeId("Wendrake", 1, 0, "Theme")))
            theme->setContainer(container.get());
        window->resize(width, 720);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        rootNavKey().attach(window.get(), &engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/overview/ProxiesOverviewPage.qml")));
        const QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())}};
        page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        // The page is parented to the window's content item so it is drawn, and it is sized by
        // hand because nothing anchors it.
        page->setParentItem(window->contentItem());
        page->setSize(QSizeF(width, 720));
    }

    void shoot(const QString &name, const QString &theme)
    {
        QTest::qWait(450);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = out + u'/' + name + u'-' + theme + QStringLiteral(".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        // Polls up to 3 s for a visible item. waitUntil's result is ignored, and the assert below
        // checks target instead.
        test::waitUntil([&] { return (target = findVisible(window->contentItem(), name)) != nullptr; }, std::chrono::seconds(3));
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        QTest::qWait(100);
    }

    QTemporaryDir outDir, home;
    QString out;
    std::unique_ptr<PreferencesStore> store;
    std::shared_ptr<GroupRepository> repository;
    std::unique_ptr<StreamController<std::optional<ProfileEntity>>> profiles;
    std::unique_ptr<ProviderContainer> container;
    bool running = true;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;
    QtMessageHandler previous = nullptr;
};

TEST_F(ProxiesScreens, PageStatesMenusAndKeepTopDialog)
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));

        // The service is marked stopped and the provider invalidated before the page exists, so
        // the page opens in the not-connected state.
        running = false;
        container->invalidate(serviceRunningProvider);
        showPage(1280);
        shoot(QStringLiteral("proxies-not-connected"), theme);

        running = true;
        container->invalidate(serviceRunningProvider);
        // The group arrives only after running is back to true. The footer appearing shows the
        // page has taken it in.
        repository->groups.add(shownGroup(false));
        ASSERT_TRUE(test::waitUntil([&] { return findVisible(window->contentItem(), QStringLiteral("keepTopFooter")); }));
        click(QStringLiteral("scannerMark"));
        shoot(QStringLiteral("proxies-rows-number"), theme);
        // The second toggle restores the ping style, so the rest of the pass and the next one
        // start from the number style.
        run(container->read(proxyPingStyleNotifierProvider)->toggle());
        shoot(QStringLiteral("proxies-rows-signal"), theme);
        run(container->read(proxyPingStyleNotifierProvider)->toggle());

        // Scrolled to the footer and the sleeping proxies below it.
        auto *list = findVisible(window->contentItem(), QStringLiteral("proxyList"));
        ASSERT_TRUE(list);
        // ListView methods are called through the meta-object to scroll to the end and back again.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        shoot(QStringLiteral("proxies-footer-resting"), theme);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");

        // The first click opens the sort menu and the second closes it. The display button does
        // the same.
        click(QStringLiteral("sortButton"));
        shoot(QStringLiteral("proxies-menu-sort"), theme);
        click(QStringLiteral("sortButton"));
        click(QStringLiteral("displayButton"));
        shoot(QStringLiteral("proxies-menu-display"), theme);
        click(QStringLiteral("displayButton"));

        // The picking variant of the same group replaces the first one.
        repository->groups.add(shownGroup(true));
        QTest::qWait(200);
        shoot(QStringLiteral("proxies-keep-top-picking"), theme);

        // The keep-top dialog, its count picker and its region search.
        auto dialogs = container->read(dialogNotifierProvider);
        // The counts sum to 120 + 80 + 60 + 40 = 300, the total passed in the next call and the
        // profile's count override.
        std::vector<std::pair<QString, int>> countries{{QStringLiteral("DE"), 120}, {QStringLiteral("NL"), 80},
                                                       {QStringLiteral("US"), 60}, {QStringLiteral("GB"), 40}};
        auto answer = dialogs->showKeepTop(countries, 300, QStringList{QStringLiteral("DE")}, 10, true);
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
        shoot(QStringLiteral("dialog-keep-top"), theme);
        click(QStringLiteral("keepMenuButton"));
        shoot(QStringLiteral("dialog-keep-top-count"), theme);
        click(QStringLiteral("regionPill"));
        auto *search = findVisible(window->contentItem(), QStringLiteral("regionSearch"));
        ASSERT_TRUE(search);
        // "ne" is set directly on the region search field.
        search->setProperty("text", QStringLiteral("ne"));
        shoot(QStringLiteral("dialog-keep-top-region"), theme);
        rootNavKey().routes().constLast()->dismiss();
        run(std::move(answer));

        // The same order as teardown, so the next pass builds a new window and page.
        rootNavKey().detach();
        page.reset();
        window.reset();
    }
}

// Awake rows with speeds and a badge, and the outbounds the information dialog is shown for.
qcore::OutboundGroup speedGroup()
{
    qcore::OutboundGroup g;
    g.set_tag("select");
    g.set_selectable(true);
    // The selected tag ends in "§ 2" while its display text is just the city. Selection follows
    // the tag.
    g.set_selected("\U0001F1F8\U0001F1EC Singapore § 2");
    auto add = [&](qcore::OutboundInfo o) { *g.add_items() = std::move(o); };
    auto ready = row("\U0001F1F8\U0001F1EC Singapore § 2", "VLESS", 214, "sg", "DigitalOcean, LLC");
    ready.set_tagdisplay("\U0001F1F8\U0001F1EC Singapore");
    ready.set_host("sg1.example.net");
    ready.set_port(443);
    ready.set_uploadspeed(2'600'000);
    ready.set_downloadspeed(5'900'000);
    ready.set_downloadspeedcached(true);
    add(ready);
    auto insecure = row("\U0001F1EE\U0001F1F7 Tehran plain", "Shadowsocks", 65000, "ir", "");
    insecure.set_status(qcore::FAILED);
    insecure.set_insecurereason("no_cipher");
    insecure.set_host("198.51.100.20");
    insecure.set_port(8388);
    // Tehran has an upload speed of -1 and a two-line error, shown in the insecure information
    // dialog.
    insecure.set_uploadspeed(-1);
    insecure.set_error("dial tcp 198.51.100.20:8388: connect: connection refused\n"
                       "\u0627\u062A\u0635\u0627\u0644 \u0628\u0631\u0642\u0631\u0627\u0631 \u0646\u0634\u062F");
    add(insecure);
    auto plain = row("\U0001F1E9\U0001F1EA Berlin http", "HTTP", 612, "de", "Hetzner Online GmbH");
    plain.set_insecurereason("plaintext");
    // Berlin's upload is marked as testing while its download is 900,000.
    plain.set_uploadtesting(true);
    plain.set_downloadspeed(900'000);
    add(plain);
    auto group = row("lowest", "URLTest", 214);
    // A URLTest group entry, marked as a group, for the group information dialog.
    group.set_isgroup(true);
    group.set_tagdisplay("lowest");
    add(group);
    return g;
}

TEST_F(ProxiesScreens, ProxyInfoSpeedTestAndInsecureNote)
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));
        showPage(1280);
        // The group is kept as a copy, so the indices below name the same outbounds the page
        // shows.
        const qcore::OutboundGroup group = speedGroup();
        repository->groups.add(group);
        ASSERT_TRUE(test::waitUntil([&] { return findVisible(window->contentItem(), QStringLiteral("speedTestButton")); }));
        shoot(QStringLiteral("proxies-speeds-badges"), theme);

        auto dialogs = container->read(dialogNotifierProvider);
        // Shows item i's information dialog, photographs it, then dismisses it and runs its task.
        const auto shownAs = [&](int i, const QString &name) {
            auto done = dialogs->showProxyInfo(group.items(i));
            ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
            shoot(name, theme);
            rootNavKey().routes().constLast()->dismiss();
            run(std::move(done));
        };
        // Items 0, 1 and 3 get information dialogs. Item 2, the plaintext Berlin row, is kept for
        // the insecure note.
        shownAs(0, QStringLiteral("dialog-proxy-info-ready"));
        shownAs(1, QStringLiteral("dialog-proxy-info-insecure"));
        shownAs(3, QStringLiteral("dialog-proxy-info-group"));

        auto note = dialogs->showInsecureProxyNote(group.items(2));
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
        shoot(QStringLiteral("dialog-insecure-note"), theme);
        rootNavKey().routes().constLast()->dismiss();
        run(std::move(note));

        // Page mode with 50 MB through each of 30: the estimate turns orange.
        run(container->read(ConfigOptions::uploadTestSize)->update(50));
        auto pageMode = dialogs->showSpeedTest(30);
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
        shoot(QStringLiteral("dialog-speed-test"), theme);
        rootNavKey().routes().constLast()->dismiss();
        // Dismissed without confirming, the speed test dialog yields a false value.
        EXPECT_FALSE(run(std::move(pageMode)));
        // The upload test size is set back to 1 before the picker dialog and the next pass.
        run(container->read(ConfigOptions::uploadTestSize)->update(1));

        auto picker = dialogs->showPickerSpeedTest(4, 120);
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
        shoot(QStringLiteral("dialog-speed-test-picker"), theme);
        rootNavKey().routes().constLast()->dismiss();
        // The picker's speed test is also dismissed and yields a false value.
        EXPECT_FALSE(run(std::move(picker)));

        // Same teardown order as the first test.
        rootNavKey().detach();
        page.reset();
        window.reset();
    }
}

} // namespace
} // namespace wendrake
