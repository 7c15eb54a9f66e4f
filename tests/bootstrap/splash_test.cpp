// The splash: its colour and logo, the root view beneath it, the fade on the first removal only.
#include "core/splash/native_splash.h"
#include "core/theme/platform_brightness.h"
#include "support/test_support.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// NativeSplash is a process-wide singleton, so it is reset before and after each test. SetUp
// builds the splash window on this fixture's engine and waits until it is exposed.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NativeSplash::instance().resetForTest();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = NativeSplash::instance().preserve(engine);
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override { NativeSplash::instance().resetForTest(); }

    // Searches the whole window tree by object name and returns null when nothing matches; done()
    // reads the splash cover's done property.
    QQuickItem *find(const char *name) const { return window->findChild<QQuickItem *>(QLatin1String(name)); }
    bool done() const { return find("splashCover")->property("done").toBool(); }

    QQmlEngine engine;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST(SplashColours, FollowTheBrightness)
{
    // Fixed backgrounds: dark 0x121318 and light 0xFBF8FF.
    EXPECT_EQ(NativeSplash::backgroundFor(true), QColor(0x12, 0x13, 0x18));
    EXPECT_EQ(NativeSplash::backgroundFor(false), QColor(0xFB, 0xF8, 0xFF));
    struct Case {
        std::optional<uint> portal;
        QColor window;
        bool dark;
    };
    // With 1 the answer is dark even on a white window, and with 2 it is light even on a black
    // one. In the other three cases the expected answer matches the window colour's darkness.
    const std::vector<Case> cases{{1u, Qt::white, true},       {2u, Qt::black, false}, {0u, QColor(30, 30, 30), true},
                                  {std::nullopt, Qt::white, false}, {7u, Qt::black, true}};
    for (const Case &c : cases)
        EXPECT_EQ(PlatformBrightness::isDark(c.portal, c.window), c.dark);
}

TEST_F(SplashTest, ShowsTheLogoOnTheBrightnessColourAboveTheRootView)
{
    QQuickItem *screen = find("splashScreen");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->property("color").value<QColor>(), NativeSplash::instance().background());
    QQuickItem *logo = find("splashLogo");
    ASSERT_TRUE(logo);
    // In QML's Image status, 1 is Ready.
    EXPECT_EQ(logo->property("status").toInt(), 1) << "the logo loads";
    EXPECT_EQ(logo->width(), 96);
    EXPECT_EQ(logo->height(), 96);
    // The 96×96 logo's centre (48,48) lands on the window's centre.
    EXPECT_EQ(logo->mapToScene(QPointF(48, 48)).toPoint(), QPoint(window->width() / 2, window->height() / 2));

    // The root view goes beneath; the splash stays on top until removed.
    auto *child = new QQuickItem();
    child->setObjectName(QStringLiteral("rootView"));
    // cover reparents the view into splashContent and sizes it to the window, while the splash
    // stays above it.
    NativeSplash::instance().cover(child);
    EXPECT_EQ(child->parentItem(), find("splashContent"));
    EXPECT_EQ(child->width(), window->width());
    EXPECT_FALSE(done());

    // A picture is saved only when the WENDRAKE_SHOTS_DIR environment variable names a directory.
    if (const QString dir = qEnvironmentVariable("WENDRAKE_SHOTS_DIR"); !dir.isEmpty())
        window->grabWindow().save(QDir(dir).filePath(QStringLiteral("splash.png")));

    QElapsedTimer fade;
    fade.start();
    NativeSplash::instance().remove();
    EXPECT_FALSE(NativeSplash::instance().showing());
    EXPECT_TRUE(NativeSplash::instance().removed());
    ASSERT_TRUE(waitUntil([&] { return done(); }, std::chrono::seconds(3)));
    // Removal returns at once, but done only turns true after a fade of at least 150 ms.
    EXPECT_GE(fade.elapsed(), 150) << "the splash fades";
    // Flushes deferred deletions so the removed splash screen has really left the tree before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(find("splashScreen")) << "the splash is gone after its fade";

    // A second removal restarts nothing.
    NativeSplash::instance().remove();
    EXPECT_TRUE(done());
}

TEST_F(SplashTest, AMissingLogoLeavesThePlainSurface)
{
    QQmlEngine other;
    other.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The logo is pointed at a missing file only while the component is created, and restored
    // before the assertion so later tests get the real logo even if it fails.
    NativeSplash::instance().setLogo(QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/assets/images/missing.svg")));
    QQmlComponent component(&other);
    component.setData("import QtQuick\nimport Wendrake\nSplashScreen { width: 200; height: 200 }", QUrl());
    std::unique_ptr<QObject> screen(component.create());
    NativeSplash::instance().setLogo(QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/assets/images/logo.svg")));
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    auto *logo = screen->findChild<QQuickItem *>(QStringLiteral("splashLogo"));
    ASSERT_TRUE(logo);
    // In QML's Image status, 3 is Error: a failed load leaves the surface without a logo.
    EXPECT_EQ(logo->property("status").toInt(), 3) << "an error, not a crash";
}

TEST_F(SplashTest, ACoverMadeAfterTheRemovalIsDoneAtOnce)
{
    // Once the splash is removed, a new cover starts done and never builds a splash screen.
    NativeSplash::instance().remove();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Wendrake\nSplashCover { width: 100; height: 100 }", QUrl());
    std::unique_ptr<QObject> cover(component.create());
    ASSERT_TRUE(cover) << component.errorString().toStdString();
    EXPECT_TRUE(cover->property("done").toBool());
    EXPECT_FALSE(cover->findChild<QQuickItem *>(QStringLiteral("splashScreen")));
}
