// The proxy dialog's views on the stand-in engine (whose LAN answer each test chooses), and the
// views this build never shows, with their flags forced: the free grid and its consent, the phone
// panel by state and the phone entry dialog. Light and dark, as <screen>-<theme>.png.
#include "connection_fixture.h"

#include "../profiles_page/dialog_window.h"
#include "core/dialog/bottom_sheets_notifier.h"
#include "core/dialog/dialog_notifier.h"
#include "core/theme/theme_preferences.h"
#include "features/common/qr_code_dialog/lan_address.h"
#include "features/common/qr_code_dialog/lan_sharing_model.h"
#include "features/profile/add/model/free_profile_model.h"
#include "features/profile/add/phone_import/phone_import_notifier.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/free_profiles_notifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

// Collects QML warnings for the handler installed in begin, a captureless lambda that can reach
// only statics.
QStringList &viewWarnings()
{
    static QStringList warnings;
    return warnings;
}

// Holds the handler that was installed before begin, where the captureless lambda can call it.
QtMessageHandler &passedOn()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// A coroutine that yields four free profiles at once. Each profile gets the same name in both
// title fields, a sublink numbered by its position, three tags, and needed features only when its
// second name is non-empty, so the last profile needs none.
QCoro::Task<ProviderResult<FreeProfileList>> freeList()
{
    FreeProfileList list;
    const char *const names[][2] = {{"Volunteer WARP", "warp_over_proxies"}, {"Open Psiphon", "psiphon_over_proxies"},
                                    {"Fragmented TLS", "fragment"}, {"Community mix", ""}};
    for (const auto &n : names) {
        FreeProfile p;
        p.title = StringByLocale{QString::fromLatin1(n[0]), QString::fromLatin1(n[0])};
        // The size before the push numbers the sublinks 0 for the first profile to 3 for the last.
        p.sublink = QStringLiteral("https://free.example/") + QString::number(list.profiles.size());
        p.tags = ListOfStringByLocale{{QStringLiteral("fast"), QStringLiteral("no sign-up"), QStringLiteral("shared")}, {}};
        if (*n[1])
            p.neededFeatures = QStringList{QString::fromLatin1(n[1])};
        list.profiles.push_back(p);
    }
    co_return list;
}

class ImportScreens : public test::ConnectionFixture {
protected:
    // Every test calls begin first. It sets the output directory, puts the chosen LAN answer into
    // the engine environment as DEVCORE_LAN_IP, fills extraOverrides, calls start() and then
    // builds the window. limit caps the LAN address lookup and is 400 ms unless given.
    void begin(const QString &lanAnswer, std::chrono::milliseconds limit = 400ms)
    {
        out = qEnvironmentVariable("WENDRAKE_SCREENS_DIR");
        if (out.isEmpty())
            out = outDir.path();
        QDir().mkpath(out);
        engineEnvironment.insert(QStringLiteral("DEVCORE_LAN_IP"), lanAnswer);
        // The free-switch and phone-import overrides read freeGrid and phoneState when they are
        // built, so a test sets those members before it opens a sheet.
        extraOverrides = {
            lanAddressLookupLimitProvider.overrideWithValue(limit),
            isAndroidTvProvider.overrideWithValue(true),
            // The sheet shows the phone panel only while the free grid is off.
            freeSwitchNotifierProvider.overrideWith([this](Ref &) { return freeGrid; }),
            freeProfilesNotifierProvider.overrideWith([](Ref) { return freeList(); }),
            phoneImportProvider.overrideWith([this](Ref &) { return makeNotifier<PhoneImport>(phoneState); }),
        };
        start();
        test::registerViews();
        // Warnings, criticals and fatals whose source file ends in .qml are collected; every
        // message, kept or not, goes on to the handler that was installed earlier.
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type != QtDebugMsg && type != QtInfoMsg && QString::fromUtf8(context.file ? context.file : "").endsWith(u".qml"))
                viewWarnings() << text;
            if (passedOn())
                passedOn()(type, context, text);
        });
        // Stored after installing, because qInstallMessageHandler hands back the previous handler
        // only then.
        passedOn() = previousHandler;
        // Clearing here drops anything collected by an earlier test in this process.
        viewWarnings().clear();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The window receives the container as an initial property, so its Component.onCompleted
        // can hand it to Theme.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Wendrake\n"
                          "ApplicationWindow { width: 900; height: 760; visible: true\n"
                          "  property QtObject container: null\n"
                          "  // The view's own look follows the container's theme preference, as the root view does.\n"
                          "  Component.onCompleted: Theme.container = container\n"
                          "  color: Theme.theme.scaffoldBackground\n"
                          "  Material.theme: Theme.dark ? Material.Dark : Material.Light\n"
                          "  Material.primary: Theme.theme.colorScheme.primary\n"
                          "  Material.accent: Theme.theme.colorScheme.primary\n"
                          "  Material.background: Theme.theme.colorScheme.surface\n"
                          "  Material.foreground: Theme.theme.colorScheme.onSurface\n"
                          "  Label { x: 24; y: 24; text: 'Wendrake'; font.pixelSize: 28 } }",
                          QUrl(QStringLiteral("file:///test/ImportWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"container"_qs, QVariant::fromValue<QObject *>(container.get())}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Dialogs and sheets shown through the root navigator open in this window.
        rootNavKey().attach(window.get(), &engine);
        dialogs = container->read(dialogNotifierProvider);
    }
    void TearDown() override
    {
        // Any dialog still open is dismissed and given 300 ms before the navigator is detached and
        // the window is destroyed.
        for (DialogRoute *route : rootNavKey().routes())
            route->dismiss();
        QTest::qWait(300);
        rootNavKey().detach();
        window.reset();
        dialogs.reset();
        // The earlier handler is put back only when there was one.
        if (previousHandler)
            qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(viewWarnings().isEmpty()) << viewWarnings().join(u'\n').toStdString();
        // The connection fixture is torn down last, after the window and dialogs are gone.
        ConnectionFixture::TearDown();
    }

    void setTheme(const QString &name)
    {
        theme = name;
        // Only light and dark are expected; any other name is treated as light but still appears
        // in the file names.
        run(container->read(themePreferencesProvider)
                ->changeThemeMode(name == u"dark" ? AppThemeMode::dark : AppThemeMode::light));
    }
    void shoot(const QString &screen)
    {
        // A 350 ms pause before each grab; the file is named <screen>-<theme>.png.
        QTest::qWait(350);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = out + u'/' + screen + u'-' + theme + u".png"_qs;
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    QQuickItem *find(const QString &name) const
    {
        // A depth-first search for the first visible item with that name. It starts above the
        // content item when the content item has a parent, so items outside the content are found
        // as well.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == name && item->isVisible())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        return walk(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
    }
    QQuickItem *waitFor(const QString &name) const
    {
        QQuickItem *found = nullptr;
        // On a timeout the miss is recorded as a failure and null is returned, which click then
        // rejects with its own assertion.
        waitUntil([&] { return (found = find(name)) != nullptr; });
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // The short wait comes before the press at the item's centre in scene coordinates.
        QTest::qWait(50);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void closeAll()
    {
        for (DialogRoute *route : rootNavKey().routes())
            route->dismiss();
        // Waits until the navigator has no routes left, then another 300 ms.
        waitUntil([] { return rootNavKey().routes().isEmpty(); });
        QTest::qWait(300);
    }
    LanSharingModel *lan() const
    {
        // Null while the LAN view is not shown or has no model yet; the callers check lan() before
        // calling searching().
        QQuickItem *view = find(QStringLiteral("lanSharingView"));
        return view ? view->findChild<LanSharingModel *>(QStringLiteral("lanSharingModel")) : nullptr;
    }
    template <typename P, typename V> void store(const P &option, V value)
    {
        run(container->read(option)->update(std::move(value)));
    }

    QTemporaryDir outDir;
    QString out;
    QString theme = QStringLiteral("light");
    QtMessageHandler previousHandler = nullptr;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::shared_ptr<DialogNotifier> dialogs;
    // Read by the free-switch override; false lets the add sheet show the phone panel.
    bool freeGrid = false;
    // The state that the phone-import override serves; by default a running panel with a LAN
    // address, the same as the first forced panel.
    PhoneImport::State phoneState =
        PhoneImport::State::data(PhoneImportState{QUrl(QStringLiteral("http://192.168.1.23:40517/042917")), {}, false});
};

TEST_F(ImportScreens, ProxyDialogInBothThemes)
{
    begin(QStringLiteral("192.168.1.23"));
    for (const QString &name : {QStringLiteral("light"), QStringLiteral("dark")}) {
        setTheme(name);
        // Proxy mode, LAN access off and an empty password, so both theme passes start from the
        // same sharing state.
        store(ConfigOptions::serviceMode, ServiceMode::proxy);
        store(ConfigOptions::allowConnectionFromLan, false);
        store(ConfigOptions::lanSharingPassword, QString());
        launchDetached(dialogs->showLocalProxy());
        ASSERT_TRUE(waitFor(QStringLiteral("localProxyView")));
        shoot(QStringLiteral("proxy-this-device"));
        click(find(QStringLiteral("otherDevicesSegment")));
        // The picture waits until the LAN view's model has finished searching for an address.
        ASSERT_TRUE(waitUntil([&] { return lan() && !lan()->searching(); }));
        shoot(QStringLiteral("proxy-other-devices-off"));
        // Turning sharing on leads to the copy-link button, which the QR picture waits for.
        click(find(QStringLiteral("turnOnSharing")));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("copyLinkButton")) != nullptr; }));
        shoot(QStringLiteral("proxy-other-devices-qr"));
        closeAll();

        // In tun mode the LAN view shows without the device switch.
        store(ConfigOptions::serviceMode, ServiceMode::tun);
        launchDetached(dialogs->showLocalProxy());
        ASSERT_TRUE(waitUntil([&] { return lan() && !lan()->searching(); }));
        EXPECT_FALSE(find(QStringLiteral("deviceSwitch")));
        shoot(QStringLiteral("proxy-lan-tun"));
        closeAll();
    }
}

TEST_F(ImportScreens, LanViewSearching)
{
    // A 60 s limit in place of 400 ms, so the lookup is not cut short while the searching view is
    // pictured.
    begin(QStringLiteral("hang"), 60s);
    for (const QString &name : {QStringLiteral("light"), QStringLiteral("dark")}) {
        setTheme(name);
        store(ConfigOptions::allowConnectionFromLan, true);
        launchDetached(dialogs->showLanSharingQr());
        ASSERT_TRUE(waitFor(QStringLiteral("lanSearching")));
        shoot(QStringLiteral("proxy-other-devices-searching"));
        closeAll();
    }
}

TEST_F(ImportScreens, LanViewWithoutNetwork)
{
    // With this answer the view is expected to show noLocalNetwork instead of an address.
    begin(QStringLiteral("none"));
    for (const QString &name : {QStringLiteral("light"), QStringLiteral("dark")}) {
        setTheme(name);
        store(ConfigOptions::allowConnectionFromLan, true);
        launchDetached(dialogs->showLanSharingQr());
        ASSERT_TRUE(waitFor(QStringLiteral("noLocalNetwork")));
        shoot(QStringLiteral("proxy-other-devices-no-network"));
        closeAll();
    }
}

TEST_F(ImportScreens, ForcedViewsInBothThemes)
{
    begin(QStringLiteral("none"));
    // The add-profile sheet comes from the bottom-sheet notifier; the other views come from the
    // dialog notifier.
    const auto sheets = container->read(bottomSheetsNotifierProvider);
    for (const QString &name : {QStringLiteral("light"), QStringLiteral("dark")}) {
        setTheme(name);
        const struct {
            const char *screen;
            PhoneImport::State state;
        } panels[] = {
            {"add-sheet-phone-running",
             PhoneImport::State::data(PhoneImportState{QUrl(QStringLiteral("http://192.168.1.23:40517/042917")), {}, false})},
            {"add-sheet-phone-locked",
             PhoneImport::State::data(PhoneImportState{QUrl(QStringLiteral("http://192.168.1.23:40517/042917")), {}, true})},
            {"add-sheet-phone-no-network", PhoneImport::State::error(PhoneImportNoNetwork{})},
        };
        // With the free grid off, each panel's state is set before its sheet is launched, and each
        // sheet is closed before the next state is set.
        freeGrid = false;
        for (const auto &panel : panels) {
            phoneState = panel.state;
            launchDetached(sheets->showAddProfile(std::nullopt, false));
            ASSERT_TRUE(waitFor(QStringLiteral("phoneImportPanel")));
            shoot(QString::fromLatin1(panel.screen));
            closeAll();
        }
        // With the free grid on, the same sheet shows the free profiles, and the picture waits for
        // freeBtn3.
        freeGrid = true;
        launchDetached(sheets->showAddProfile(std::nullopt, false));
        ASSERT_TRUE(waitFor(QStringLiteral("freeBtn3")));
        shoot(QStringLiteral("add-sheet-free-grid"));
        closeAll();

        // The consent text is markdown with a bold name and a link, followed by the profile's
        // name.
        launchDetached(dialogs->showFreeProfileConsent(
            QStringLiteral("**Volunteer WARP** is run by volunteers.\n\nBy continuing you accept their "
                           "[terms] (https://free.example/terms)."),
            QStringLiteral("Volunteer WARP")));
        ASSERT_TRUE(waitFor(QStringLiteral("freeProfileConsentText")));
        shoot(QStringLiteral("free-profile-consent"));
        closeAll();

        // The entry dialog shows the display text that phoneEntryDisplayText makes from a
        // subscription link, along with an address.
        launchDetached(dialogs->showPhoneEntry(
            phoneEntryDisplayText(QStringLiteral("https://sub.example.net/link/8f2c41d7a9?token=4b1e9c&name=home")),
            QStringLiteral("192.168.1.42")));
        ASSERT_TRUE(waitFor(QStringLiteral("phoneEntryLink")));
        shoot(QStringLiteral("phone-entry-dialog"));
        closeAll();
    }
}

} // namespace
} // namespace wendrake
