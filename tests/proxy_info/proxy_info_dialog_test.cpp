// The proxy information dialog over the stand-in engine, a real profile store and the dialog
// service: it follows its outbound's tests in place, keeps the opened outbound once it left the
// streams, copies it into a new active profile and shares the extract.
#include "proxy_fixture.h"

#include "../profiles_page/dialog_window.h"
#include "core/dialog/dialog_notifier.h"
#include "core/router/breakpoint.h"
#include "features/app/router/router_notifier.h"
#include "features/app/router/routing_config_notifier.h"
#include "features/common/qr_code_dialog/share_profile_model.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/overview/proxies_page_model.h"
#include "features/proxy/widget/proxy_info.h"
#include "support/recorded_logs.h"

#include <QClipboard>
#include <QGuiApplication>

#include <limits>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

class ProxyInfoDialogTest : public test::ProxyFixture {
protected:
    void open()
    {
        start();
        controller = toasts();
        toastWatch = QObject::connect(controller.get(), &InAppNotificationController::toastChanged, controller.get(),
                                      [this] {
                                          if (controller->showing())
                                              shown << controller->message();
                                      });
        window = std::make_unique<test::DialogWindow>();
        dialogs = container->read(dialogNotifierProvider);
    }
    void TearDown() override
    {
        QObject::disconnect(toastWatch);
        while (!rootNavKey().routes().isEmpty()) {
            rootNavKey().routes().last()->dismiss();
            QTest::qWait(10);
        }
        window.reset();
        dialogs.reset();
        controller.reset();
        rConfig().setValue(loadingConfig());
        ProxyFixture::TearDown();
    }

    void show(const qcore::OutboundInfo &outbound)
    {
        launchDetached(dialogs->showProxyInfo(outbound));
        ASSERT_TRUE(waitUntil([&] { return info() != nullptr; }));
        QTest::qWait(200); // the opening transition
    }
    ProxyInfoModel *info() const
    {
        QObject *view = window->topView();
        return view && view->objectName() == u"proxyInfoDialog"_qs ? view->property("infoModel").value<ProxyInfoModel *>()
                                                                    : nullptr;
    }
    QVariantMap tile(int i) const { return info()->tiles().value(i).toMap(); }
    void click(const char *name)
    {
        QQuickItem *found = window->item(name);
        ASSERT_TRUE(found) << name;
        window->click(found);
    }
    // The router of the program on a desktop-wide window, after the first run.
    std::shared_ptr<AppRouter> desktopRouter()
    {
        run(container->read(Preferences::introCompleted)->update(true));
        container->read(activeBreakpointNotifierProvider)->update(Breakpoints::desktop);
        auto router = container->read(routerNotifierProvider);
        waitUntil([&] { return router->routeName() == u"home"_qs; });
        return router;
    }
    qcore::OutboundInfo outboundOf(const qcore::OutboundGroup &g, const std::string &tag)
    {
        for (const auto &o : g.items())
            if (o.tag() == tag)
                return o;
        ADD_FAILURE() << "no " << tag;
        return {};
    }

    std::shared_ptr<InAppNotificationController> controller;
    QMetaObject::Connection toastWatch;
    QStringList shown;
    std::unique_ptr<test::DialogWindow> window;
    std::shared_ptr<DialogNotifier> dialogs;
};

const std::string kAnswering = "\U0001F1E9\U0001F1EA p0";
const std::string kRefused = "\U0001F1F3\U0001F1F1 p1";

TEST_F(ProxyInfoDialogTest, FollowsItsOutboundAndKeepsTheOpenedOneOnceItLeaves)
{
    open();
    addProfileWith(1, proxiesConfig(1, 1));
    connect();
    const auto g = waitForGroup([](const qcore::OutboundGroup &g) {
        const auto plain = test::plainOf(g);
        return plain.size() == 2 && std::all_of(plain.begin(), plain.end(), [](auto *p) { return p->urltestdelay() != 0; });
    });
    ASSERT_TRUE(g);
    qcore::OutboundInfo opened = outboundOf(*g, kAnswering);
    ASSERT_TRUE(isValidDelay(opened.urltestdelay()));
    opened.set_urltestdelay(0);
    opened.set_sortdelay(0);
    opened.set_insecurereason("");
    show(opened);

    // Live: the delay the core measured, although the opened copy had none.
    ASSERT_TRUE(waitUntil([&] { return tile(0).value("centre") == u"value"_qs; }));
    EXPECT_EQ(info()->title(), QString::fromStdString(kAnswering));
    EXPECT_EQ(info()->statusKey(), u"pages.proxies.status.ready"_qs);
    // The stand-in judges a vless proxy without TLS readable on the way.
    EXPECT_TRUE(window->item("proxyInfoInsecure"));
    EXPECT_EQ(info()->insecureReason(), u"plaintext"_qs);
    EXPECT_TRUE(window->item("fact_dialogs.proxyInfo.server"));

    // An upload test from its tile shows its result in place.
    EXPECT_EQ(tile(1).value("centre"), u"hint"_qs);
    window->click(window->item("speedTile_upload"));
    ASSERT_TRUE(waitUntil([&] { return tile(1).value("centre") == u"value"_qs; }, 20s));
    EXPECT_FALSE(tile(1).value("valueText").toString().isEmpty());

    // A delay test from the ping tile: a newer test time arrives in place.
    const auto testedAt = info()->live().urltesttime().seconds();
    QTest::qWait(1100); // test times are whole seconds
    window->click(window->item("speedTile_ping"));
    ASSERT_TRUE(waitUntil([&] { return info()->live().urltesttime().seconds() > testedAt; }, 15s));

    // The service stops: the outbound leaves both streams and the dialog shows it as opened.
    container->read(connectionNotifierProvider)->toggleConnection();
    ASSERT_TRUE(waitUntil([&] { return tile(0).value("centre") == u"hint"_qs; }, 20s));
    EXPECT_EQ(tile(1).value("centre"), u"hint"_qs);
    EXPECT_FALSE(info()->notSecure()) << "the opened copy had no reason";
}

TEST_F(ProxyInfoDialogTest, TheRowsOpenTheDetailsAndTheNoteAndTheSwitchPins)
{
    open();
    const ProfileEntity profile = addProfileWith(1, proxiesConfig(2, 0));
    run(container->read(keepTopNotifierProvider)->set(profile, 3));
    connect();
    const auto g = waitForGroup([](const qcore::OutboundGroup &g) { return test::plainOf(g).size() == 2; });
    ASSERT_TRUE(g);
    ProxiesPageModel page;
    page.setContainer(container.get());

    // The badge of a row opens the note on its reason.
    page.showInsecureNote(QString::fromStdString(kAnswering));
    ASSERT_TRUE(waitUntil([&] { return window->item("insecureNoteReason"); }));
    EXPECT_TRUE(window->item("insecureNoteReason")->property("text").toString().startsWith(u"Nothing encrypts"_qs));
    rootNavKey().routes().last()->dismiss();
    ASSERT_TRUE(waitUntil([] { return rootNavKey().routes().isEmpty(); }));

    // A long press opens the details; the profile keeps top, so the proxy can be pinned.
    page.showInfo(QString::fromStdString(kAnswering));
    ASSERT_TRUE(waitUntil([&] { return info() != nullptr; }));
    QTest::qWait(200);
    ASSERT_TRUE(window->item("proxyInfoKeepLoaded"));
    EXPECT_FALSE(info()->pinned());
    click("proxyInfoPin");
    ASSERT_TRUE(waitUntil([&] {
        const auto active = container->read(activeProfileProvider).value();
        return active && *active &&
               KeepTopProfile::keepTopPinned(**active).contains(QString::fromStdString(kAnswering));
    }, 20s));
    ASSERT_TRUE(waitUntil([&] { return info() && info()->pinned() && !info()->pinBusy(); }, 20s));
}

TEST_F(ProxyInfoDialogTest, ARefusedProxyShowsWhyAndCopiesIt)
{
    open();
    addProfileWith(1, proxiesConfig(0, 1));
    connect();
    const auto g = waitForGroup([](const qcore::OutboundGroup &g) {
        for (const auto &o : g.items())
            if (o.tag() == kAnswering && !o.error().empty())
                return true;
        return false;
    }, 20s);
    ASSERT_TRUE(g);
    show(outboundOf(*g, kAnswering));
    ASSERT_TRUE(window->item("proxyInfoFailure"));
    const QString error = info()->failure();
    click("proxyInfoCopyFailure");
    ASSERT_TRUE(waitUntil([&] { return shown.contains(u"Copied to clipboard"_qs); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), error);
}

TEST_F(ProxyInfoDialogTest, EditMakesANewActiveLocalProfileAndOpensIt)
{
    open();
    nlohmann::json config = proxiesConfig(0, 2);
    config["outbounds"][0]["detour"] = config["outbounds"][1]["tag"];
    config["outbounds"][0]["domain_resolver"] = "local";
    const ProfileEntity original = addProfileWith(1, config);
    const auto router = desktopRouter();
    ASSERT_EQ(router->routeName(), u"home"_qs);

    qcore::OutboundInfo outbound;
    outbound.set_tag(kAnswering);
    outbound.set_tagdisplay(kAnswering);
    outbound.set_type("vless");
    outbound.set_host("127.0.0.1");
    outbound.set_port(config["outbounds"][0]["server_port"].get<int>());
    show(outbound);
    click("proxyInfoEdit");
    ASSERT_TRUE(waitUntil([&] { return window->item("confirmationPositive"); }));
    EXPECT_EQ(window->item("confirmationPositive")->property("text").toString(), u"Copy and edit"_qs);
    QTest::qWait(200);
    click("confirmationPositive");

    const QString name = QString::fromStdString(kAnswering);
    ASSERT_TRUE(waitUntil([&] { return shown.contains(u"Copied to the new profile “"_qs + name + u"”"_qs); }, 10s))
        << shown.join(u" | "_qs).toStdString();
    ASSERT_TRUE(waitUntil([&] { return router->routeName() == u"profileDetails"_qs; }));
    ASSERT_TRUE(waitUntil([] { return rootNavKey().routes().isEmpty(); })) << "the dialog closed";

    const auto active = run(container->future(activeProfileProvider));
    ASSERT_TRUE(active && *active);
    const ProfileEntity made = **active;
    EXPECT_NE(made.id(), original.id());
    EXPECT_EQ(made.name(), name);
    EXPECT_EQ(router->currentPages().constLast().toMap().value("parameters").toMap().value("id").toString(), made.id());
    QFile file(QDir(dirPath()).filePath(u"configs/%1.json"_qs.arg(made.id())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto stored = nlohmann::json::parse(file.readAll().toStdString());
    ASSERT_EQ(stored["outbounds"].size(), 2u) << stored.dump();
    EXPECT_EQ(stored["outbounds"][0]["tag"], "\U0001F1E9\U0001F1EA p0");
    EXPECT_FALSE(stored["outbounds"][0].contains("domain_resolver"));
    EXPECT_FALSE(stored.contains("inbounds"));
}

TEST_F(ProxyInfoDialogTest, EditWithoutAnActiveProfileShowsTheToastAndStays)
{
    test::RecordedLogs logs;
    open();
    qcore::OutboundInfo outbound;
    outbound.set_tag("lonely");
    outbound.set_type("vless");
    show(outbound);
    click("proxyInfoEdit");
    ASSERT_TRUE(waitUntil([&] { return window->item("confirmationPositive"); }));
    QTest::qWait(200);
    click("confirmationPositive");
    ASSERT_TRUE(waitUntil([&] { return shown.contains(u"Couldn't read this proxy's configuration"_qs); }));
    EXPECT_TRUE(logs.has(u"app.ProxyInfoDialog"_qs, u"copying proxy [lonely] to a profile failed"_qs, Level::WARNING));
    QTest::qWait(200);
    EXPECT_TRUE(info()) << "the dialog stays open";
}

TEST_F(ProxyInfoDialogTest, OddValuesStillLayOut)
{
    open();
    qcore::OutboundInfo odd;
    odd.set_tag(std::string(10000, 'x') + " §hide§ § 3");
    odd.set_tagdisplay(std::string(10000, 'y'));
    odd.set_type("Invalid:   bad uuid");
    odd.set_urltestdelay(70000);
    odd.set_uploadspeed(std::numeric_limits<int64_t>::max());
    odd.set_downloadspeed(std::numeric_limits<int64_t>::min());
    odd.set_insecurereason(std::string(3000, 'r'));
    odd.set_error("\u062E\u0637\u0627\n\u0627\u062A\u0635\u0627\u0644 \u0631\u062F \u0634\u062F\nline three");
    show(odd);
    EXPECT_EQ(info()->statusKey(), u"pages.proxies.status.failed"_qs);
    EXPECT_EQ(tile(0).value("centre"), u"cross"_qs);
    EXPECT_EQ(tile(1).value("centre"), u"value"_qs);
    EXPECT_EQ(tile(2).value("centre"), u"cross"_qs);
    EXPECT_FALSE(window->item("proxyInfoShare")) << "a hidden tag is not shared";
    QQuickItem *title = window->item("proxyInfoTitle");
    ASSERT_TRUE(title);
    EXPECT_LT(title->height(), 80) << "two lines at most";
    QQuickItem *speeds = window->item("proxyInfoSpeeds");
    ASSERT_TRUE(speeds);
    EXPECT_LE(speeds->width(), 440);
    EXPECT_TRUE(window->item("proxyInfoInsecure"));
}

TEST_F(ProxyInfoDialogTest, ShareOffersTheExtractAndAGroupOffersNothing)
{
    open();
    addProfileWith(1, proxiesConfig(0, 2));
    qcore::OutboundInfo outbound;
    outbound.set_tag(kRefused + " § 7");
    outbound.set_tagdisplay(kRefused + " § 7");
    outbound.set_type("vless");
    show(outbound);
    click("proxyInfoShare");
    ASSERT_TRUE(waitUntil([&] {
        QObject *view = window->topView();
        auto *share = view ? view->property("shareModel").value<ShareProfileModel *>() : nullptr;
        return share && share->status() == u"loaded"_qs;
    }));
    auto *share = window->topView()->property("shareModel").value<ShareProfileModel *>();
    const auto extract = nlohmann::json::parse(share->config().toStdString());
    ASSERT_EQ(extract["outbounds"].size(), 1u);
    EXPECT_EQ(extract["outbounds"][0]["tag"], kRefused);
    EXPECT_EQ(share->name(), QString::fromStdString(kRefused));
    rootNavKey().routes().last()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return info() != nullptr; }));

    qcore::OutboundInfo group;
    group.set_tag("select");
    group.set_type("selector");
    group.set_isgroup(true);
    rootNavKey().routes().last()->dismiss();
    ASSERT_TRUE(waitUntil([] { return rootNavKey().routes().isEmpty(); }));
    show(group);
    EXPECT_FALSE(window->item("proxyInfoShare"));
    EXPECT_FALSE(window->item("proxyInfoEdit"));
    EXPECT_FALSE(window->item("proxyInfoKeepLoaded"));
    EXPECT_EQ(tile(1).value("centre"), u"dash"_qs);
    EXPECT_EQ(tile(0).value("centre"), u"hint"_qs);
}

} // namespace
} // namespace wendrake
