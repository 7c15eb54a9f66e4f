// The shared widgets: menu entries and the menu's toggle, the system bars, the switcher layout,
// and the placeholders with and without their highlight.
#include "core/ambient/ambient_clock.h"
#include "core/ambient/ambient_gates.h"
#include "core/widget/adaptive_menu.h"
#include "core/widget/system_bars.h"
#include "core/widget/unique_keys_layout.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

TEST(AdaptiveMenuEntries, DividerFollowsItsItemEvenLast)
{
    AdaptiveMenuItem a, b, c;
    a.setTitle(QStringLiteral("a"));
    b.setTitle(QStringLiteral("b"));
    b.setDividerAfter(true);
    c.setTitle(QStringLiteral("c"));
    c.setDividerAfter(true);
    const auto entries = buildMenuItems({&a, &b, &c});
    const std::vector<MenuEntry> expected{{MenuEntry::Kind::item, &a},
                                          {MenuEntry::Kind::item, &b},
                                          {MenuEntry::Kind::divider, &b},
                                          {MenuEntry::Kind::item, &c},
                                          {MenuEntry::Kind::divider, &c}};
    EXPECT_EQ(entries, expected);

    AdaptiveMenuItem copy;
    copy.setTitle(QStringLiteral("c"));
    copy.setDividerAfter(true);
    EXPECT_TRUE(copy.sameAs(c));
    EXPECT_EQ(qHash(copy), qHash(c));
    copy.setTrailingIcon(QUrl(QStringLiteral("qrc:/check.svg")));
    EXPECT_FALSE(copy.sameAs(c));
}

TEST(SystemBars, TopAndBottomBarsInOverlayCoordinates)
{
    struct Case {
        SystemBarsInput in;
        std::vector<QRectF> bars;
    };
    const std::vector<Case> cases{
        // A desktop window: no insets, overlay over the whole view.
        {{true, 0, 0, 0, 800, 0, 600, 800}, {}},
        {{false, 24, 0, 0, 800, 0, 600, 800}, {}},
        {{true, 24, 0, 0, 800, 0, 0, 800}, {}},
        {{true, 24, 0, 0, 800, 0, 600, 800}, {QRectF(0, 0, 600, 24)}},
        // The overlay starts below the top inset: no top bar.
        {{true, 24, 0, 0, 800, 30, 600, 770}, {}},
        // A bottom inset of 20 and a keyboard of 300: the bar starts K above the inset.
        {{true, 0, 20, 300, 800, 0, 600, 800}, {QRectF(QPointF(0, 480), QPointF(600, 800))}},
        {{true, 24, 20, 0, 800, 0, 600, 800}, {QRectF(0, 0, 600, 24), QRectF(QPointF(0, 780), QPointF(600, 800))}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto bars = _systemBars(cases[i].in);
        ASSERT_EQ(bars.size(), cases[i].bars.size()) << "case " << i;
        for (std::size_t k = 0; k < bars.size(); ++k) {
            EXPECT_EQ(bars[k].bounds, cases[i].bars[k]) << "case " << i;
            EXPECT_EQ(bars[k].type, DisplayFeature::Type::unknown);
            EXPECT_FALSE(bars[k].hasPostureState);
        }
    }
}

TEST(UniqueKeysLayout, KeepsTheNewestOfEachKeyAndEveryUnkeyedChild)
{
    struct Child {
        std::optional<QString> key;
        int id;
        bool operator==(const Child &) const = default;
    };
    const auto keyOf = [](const Child &c) { return c.key; };
    const auto ids = [](const std::vector<Child> &children) {
        std::vector<int> out;
        for (const Child &c : children)
            out.push_back(c.id);
        return out;
    };
    const std::vector<Child> previous{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("a"), 3}};
    EXPECT_EQ(ids(uniqueKeysLayout(std::optional<Child>(Child{QStringLiteral("b"), 4}), previous, keyOf)),
              (std::vector<int>{3, 4}));
    EXPECT_EQ(ids(uniqueKeysLayout(std::optional<Child>(), previous, keyOf)), (std::vector<int>{2, 3}));
    const std::vector<Child> unkeyed{{std::nullopt, 1}, {QStringLiteral("x"), 2}, {std::nullopt, 3}, {QStringLiteral("x"), 4}};
    EXPECT_EQ(ids(uniqueKeysLayout(std::optional<Child>(Child{std::nullopt, 5}), unkeyed, keyOf)),
              (std::vector<int>{1, 3, 4, 5}));
}

namespace {

class WidgetViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AmbientGates::instance().resetForTest();
        AmbientClock::instance().resetForTest();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void TearDown() override
    {
        root.reset();
        AmbientClock::instance().resetForTest();
        AmbientGates::instance().resetForTest();
    }
    QQuickWindow *load(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        root.reset(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (window) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

} // namespace

TEST_F(WidgetViewTest, MenuTogglesAndRunsActions)
{
    QQuickWindow *window = load(R"(
        import QtQuick
        import QtQuick.Controls
        import Wendrake
        ApplicationWindow {
            width: 400; height: 300
            property int chosen: 0
            property alias menu: menu
            AdaptiveMenu {
                id: menu
                x: 20; y: 20
                anchor: Component { Button { objectName: "opener"; text: "Open"; onClicked: menu.toggle() } }
                AdaptiveMenuItem { title: "First"; action: function() { chosen = 1 } }
                AdaptiveMenuItem { title: "Second"; dividerAfter: true }
                AdaptiveMenuItem { title: "Third"; dividerAfter: true; action: function() { chosen = 3 } }
            }
        })");
    ASSERT_TRUE(window);
    auto *menu = root->property("menu").value<QQuickItem *>();
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(menu, "toggle");
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menu->property("extraDisplayFeatures").toList().size(), 0) << "a desktop window has no system bars";
    QObject *popup = menu->findChild<QObject *>(QStringLiteral("adaptiveMenu"));
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->property("count").toInt(), 5) << "three entries and two dividers";

    auto entry = [&](const char *title) {
        return popup->findChild<QQuickItem *>(QStringLiteral("menuEntry:") + QLatin1String(title));
    };
    ASSERT_TRUE(entry("Second"));
    EXPECT_FALSE(entry("Second")->isEnabled()) << "no action: disabled";
    QMetaObject::invokeMethod(menu, "toggle");
    ASSERT_TRUE(waitUntil([&] { return !menu->property("opened").toBool(); }));

    QMetaObject::invokeMethod(menu, "toggle");
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    QQuickItem *third = entry("Third");
    ASSERT_TRUE(third);
    QTest::qWait(300);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      third->mapToScene(QPointF(third->width() / 2, third->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return root->property("chosen").toInt() == 3; }));
    if (const QString dir = qEnvironmentVariable("WENDRAKE_SHOTS_DIR"); !dir.isEmpty()) {
        QMetaObject::invokeMethod(menu, "toggle");
        QTest::qWait(400);
        window->grabWindow().save(QDir(dir).filePath(QStringLiteral("adaptive-menu.png")));
    }
}

TEST_F(WidgetViewTest, ShimmerMovesOnlyWithAmbientMotion)
{
    double now = 0.25;
    AmbientClock::instance().setTimeSource([&now] { return now; });
    QQuickWindow *window = load(R"(
        import QtQuick
        import QtQuick.Controls
        import Wendrake
        ApplicationWindow {
            width: 300; height: 120
            Column {
                anchors.centerIn: parent
                spacing: 12
                Skeleton { objectName: "plain"; boxWidth: 120; boxHeight: 16 }
                ShimmerSkeleton { objectName: "shimmering"; boxWidth: 200; boxHeight: 24 }
                ShimmerSkeleton { boxWidth: 160; boxHeight: 24 }
            }
        })");
    ASSERT_TRUE(window);
    auto *plain = root->findChild<QQuickItem *>(QStringLiteral("plain"));
    ASSERT_TRUE(plain);
    auto *box = plain->findChild<QQuickItem *>(QStringLiteral("skeletonBox"));
    EXPECT_EQ(box->width(), 120);
    EXPECT_EQ(box->property("radius").toDouble(), 8);
    EXPECT_FALSE(root->findChild<QQuickItem *>(QStringLiteral("shimmer")));
    EXPECT_EQ(AmbientClock::instance().subscriptions(), 0u);

    if (const QString dir = qEnvironmentVariable("WENDRAKE_SHOTS_DIR"); !dir.isEmpty())
        window->grabWindow().save(QDir(dir).filePath(QStringLiteral("skeletons-still.png")));
    AmbientGates::instance().allowAmbientMotion(true);
    ASSERT_TRUE(waitUntil([&] { return root->findChildren<QQuickItem *>(QStringLiteral("shimmer")).size() == 2; }));
    EXPECT_EQ(AmbientClock::instance().subscriptions(), 2u) << "both placeholders share the one clock";
    auto *shimmering = root->findChild<QQuickItem *>(QStringLiteral("shimmering"));
    ASSERT_TRUE(shimmering);
    EXPECT_NEAR(shimmering->property("phase").toDouble(), 0.25, 1e-9);
    now = 0.5;
    AmbientClock::instance().tick();
    EXPECT_NEAR(shimmering->property("phase").toDouble(), 0.5, 1e-9);
    if (const QString dir = qEnvironmentVariable("WENDRAKE_SHOTS_DIR"); !dir.isEmpty())
        window->grabWindow().save(QDir(dir).filePath(QStringLiteral("skeletons.png")));

    AmbientGates::instance().allowAmbientMotion(false);
    // The loader lets its old view go on the next turn of the loop.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return AmbientClock::instance().subscriptions() == 0u;
    }));
    EXPECT_FALSE(AmbientClock::instance().runningInterval());
}
