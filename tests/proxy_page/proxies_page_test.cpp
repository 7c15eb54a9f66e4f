// The proxies page end to end on the stand-in engine, its view rendered offscreen: connect to
// see proxies, a tap selects, the delay area tests, the keep-top footer and the sleeping
// proxies, keeping 5 through the dialog, and testing the sleeping proxies again.
#include "proxy_fixture.h"
#include "support/test_support.h"
#include "support/scripted_proxy_repository.h"

#include "core/dialog/dialog_notifier.h"
#include "core/preferences/general_preferences.h"
#include "core/router/root_nav_key.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/overview/proxy_grid_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

using test::findVisible;

// Runs the QML overview page in a real window over the fixture's container. SetUp runs the fixture
// first, then selects the Material views and adds the qrc import path so the page's module
// resolves.
class ProxiesPageTest : public test::ProxyFixture {
protected:
    void SetUp() override
    {
        ProxyFixture::SetUp();
        test::useMaterialViews();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    // Root navigation is detached before the page and window are released, and the page is
    // released before the window it was placed in.
    void TearDown() override
    {
        rootNavKey().detach();
        page.reset();
        window.reset();
        ProxyFixture::TearDown();
    }

    // The window must be exposed before any click can land. The nav key is attached so dialogs
    // opened from the page have a host. The container is passed as an initial property, so it is
    // set when the page is created.
    void showPage()
    {
        QQmlComponent windowComponent(&engine);
        windowComponent.setData("import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 900; height: 700; visible: true }",
                                QUrl(QStringLiteral("file:///test/PageWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(windowComponent.create()));
        ASSERT_TRUE(window) << windowComponent.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        rootNavKey().attach(window.get(), &engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/overview/ProxiesOverviewPage.qml")));
        const QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())}};
        page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        page->setParentItem(window->contentItem());
        page->setSize(QSizeF(900, 700));
    }

    QQuickItem *item(const QString &name) { return findVisible(window->contentItem(), name); }
    // An unfound item yields an empty string, so the waitUntil comparisons simply keep polling
    // until it appears.
    QString textOf(const QString &name)
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void click(QQuickItem *target)
    {
        ASSERT_TRUE(target);
        // Clicks at the target's centre, mapped to scene coordinates because QTest takes window
        // positions.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    QQuickItem *tile(const QString &tag)
    {
        return findVisible(window->contentItem(), QStringLiteral("proxyTile_") + tag);
    }
    int awakeCount(const qcore::OutboundGroup &g)
    {
        const auto plain = test::plainOf(g);
        // Counts the plain outbounds that are not resting, which is the number the keep-top choice
        // should leave awake.
        return int(std::count_if(plain.begin(), plain.end(), [](auto *p) { return !p->resting(); }));
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;
};

TEST_F(ProxiesPageTest, SelectTestKeepAndRetestThroughThePage)
{
    start();
    const ProfileEntity profile = addProfileWith(1, proxiesConfig(6, 2));
    // Keep-top 3 is stored for the profile before the page shows, so the first connection already
    // keeps three awake.
    test::run(container->read(keepTopNotifierProvider)->set(profile, 3));
    showPage();
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("proxiesEmpty")) == "Connect to see proxies"; }));
    EXPECT_TRUE(item(QStringLiteral("delayTestButton")));
    EXPECT_FALSE(item(QStringLiteral("speedTestButton")));

    connect();
    // Waits up to 30 seconds for the core to finish picking and leave exactly three awake.
    auto g = waitForGroup([&](const qcore::OutboundGroup &g) { return !g.keeptoppicking() && awakeCount(g) == 3; }, 30s);
    ASSERT_TRUE(g);
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("footerMode")) == "Top 3"; }));
    EXPECT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("footerNumber")) == "3"; }));

    // The sleeping proxies: hidden by their header's toggle.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("restingToggleText")); }));
    // Hiding the sleeping proxies is expected to persist as false in the showSleepingProxies
    // preference.
    click(item(QStringLiteral("restingToggle")));
    ASSERT_TRUE(test::waitUntil([&] {
        return textOf(QStringLiteral("restingToggleText")) == "Show the 5 sleeping proxies";
    }));
    EXPECT_FALSE(container->read(Preferences::showSleepingProxies)->state());

    // A tap on a row selects it.
    std::string other;
    // Takes the last awake, non-group outbound that is not selected, so a tap on it must change
    // the selection.
    for (const auto &o : g->items())
        if (!o.resting() && !o.isgroup() && o.tag() != g->selected())
            other = o.tag();
    ASSERT_FALSE(other.empty());
    QQuickItem *row = tile(QString::fromStdString(other));
    ASSERT_TRUE(row);
    // The click goes to the title, because a click on the delay area starts a test instead of
    // selecting.
    click(row->findChild<QQuickItem *>(QStringLiteral("tileTitle")));
    ASSERT_TRUE(waitForGroup([&](const qcore::OutboundGroup &g) { return g.selected() == other; }));

    // The delay area tests its row.
    const auto before = g->items();
    const qcore::OutboundInfo *mine = nullptr;
    for (const auto &o : before)
        if (o.tag() == other)
            mine = &o;
    ASSERT_TRUE(mine);
    const auto testedAt = mine->urltesttime().seconds();
    // Test times are compared in whole seconds, so waiting over a second guarantees a later time.
    QTest::qWait(1100); // a new test time
    click(row->findChild<QQuickItem *>(QStringLiteral("delayArea")));
    ASSERT_TRUE(waitForGroup([&](const qcore::OutboundGroup &g) {
        for (const auto &o : g.items())
            if (o.tag() == other)
                return o.urltesttime().seconds() > testedAt;
        return false;
    }));

    // Test again: progress while the sleeping proxies are tested, then the button again.
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("restingRetestText")) == "Test again"; }));
    QTest::qWait(1100); // test times are whole seconds: the last test lies before this one
    click(item(QStringLiteral("restingRetest")));
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("restingRetestText")).startsWith("Testing… "); }, 5s));
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("restingRetestText")) == "Test again"; }, 30s));

    // Keep 5 through the dialog: the profile reconnects with five awake.
    click(item(QStringLiteral("footerChange")));
    ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
    // Dialog items are searched under the same window content item as the page.
    QQuickItem *dialogRoot = window->contentItem();
    ASSERT_TRUE(test::waitUntil([&] { return findVisible(window->contentItem(), QStringLiteral("keepMenuButton")); }));
    click(findVisible(dialogRoot, QStringLiteral("keepMenuButton")));
    ASSERT_TRUE(test::waitUntil([&] { return findVisible(window->contentItem(), QStringLiteral("countBubble_5")); }));
    click(findVisible(dialogRoot, QStringLiteral("countBubble_5")));
    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem *label = findVisible(window->contentItem(), QStringLiteral("keepLabel"));
        return label && label->property("text").toString() == "Keep the 5 fastest";
    }));
    click(findVisible(dialogRoot, QStringLiteral("keepButton")));
    ASSERT_TRUE(waitForGroup([&](const qcore::OutboundGroup &g) { return !g.keeptoppicking() && awakeCount(g) == 5; },
                             40s));
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("footerMode")) == "Top 5"; }));

    // Disconnected: connect to see proxies.
    container->read(connectionNotifierProvider)->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("proxiesEmpty")) == "Connect to see proxies"; }, 20s));
}

} // namespace
} // namespace wendrake
