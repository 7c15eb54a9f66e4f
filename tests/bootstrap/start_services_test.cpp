// What the start waits for besides its own steps: the window notifier that shows and hides the
// one window (start at login has its own tests).
#include "core/ambient/ambient_gates.h"
#include "core/directories/app_directories.h"
#include "core/preferences/preferences_store.h"
#include "core/splash/native_splash.h"
#include "features/window/notifier/window_notifier.h"
#include "support/test_support.h"

#include <QDir>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

// Both singletons are shared across the process, so they are reset at the start and again at the
// end.
TEST(WindowNotifier, ShowsWithoutFocusHidesAndTellsTheGates)
{
    NativeSplash::instance().resetForTest();
    AmbientGates::instance().resetForTest();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow *window = NativeSplash::instance().preserve(engine);
    ASSERT_TRUE(window);
    QTemporaryDir dir;
    const QDir base(dir.path());
    // Directories point into a temporary folder, and a system tray is declared available.
    ProviderContainer container(std::vector<Override>{
        appDirectoriesProvider.overrideWithValue(Directories{base, QDir::temp(), base}),
        systemTrayAvailableProvider.overrideWithValue(true),
    });
    ASSERT_TRUE(run(container.future(sharedPreferencesProvider)).has_value());
    const auto notifier = run(container.future(windowNotifierProvider));
    ASSERT_TRUE(notifier.has_value());
    (*notifier)->hide();
    EXPECT_FALSE((*notifier)->visible());

    (*notifier)->show(false);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(AmbientGates::instance().appSeen());
    // After show(false) returns, the window must not keep WindowDoesNotAcceptFocus.
    EXPECT_FALSE(window->flags() & Qt::WindowDoesNotAcceptFocus) << "the flag is only for the showing";
    (*notifier)->hide();
    EXPECT_FALSE(window->isVisible());
    // appSeen follows the window: true when shown, false once hidden.
    EXPECT_FALSE(AmbientGates::instance().appSeen());
    (*notifier)->showOrHide();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(AmbientGates::instance().appSeen());
    NativeSplash::instance().resetForTest();
    AmbientGates::instance().resetForTest();
}
