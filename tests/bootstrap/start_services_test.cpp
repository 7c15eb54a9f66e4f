// What the start waits for besides its own steps: whether start at login is on, and the window
// notifier that shows and hides the one window.
#include "core/ambient/ambient_gates.h"
#include "core/splash/native_splash.h"
#include "features/auto_start/notifier/auto_start_notifier.h"
#include "features/window/notifier/window_notifier.h"
#include "support/test_support.h"

#include <QDir>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

TEST(AutoStartEntry, OnUnlessMissingHiddenOrSwitchedOff)
{
    QTemporaryDir dir;
    struct Case {
        const char *content; // null: no file
        bool on;
    };
    const std::vector<Case> cases{
        {nullptr, false},
        {"[Desktop Entry]\nType=Application\nExec=/opt/w/Wendrake\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        // Keys of other groups do not count.
        {"[Desktop Entry]\nExec=x\n[Desktop Action off]\nHidden=true\n", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("entry%1.desktop").arg(i));
        if (cases[i].content)
            writeFile(path, cases[i].content);
        const auto on = readAutoStartEntry(path);
        ASSERT_TRUE(on.has_value()) << i;
        EXPECT_EQ(*on, cases[i].on) << i;
    }
    // A folder where the entry should be cannot be read: an error, which the provider counts as off.
    QDir(dir.path()).mkpath(QStringLiteral("folder.desktop"));
    EXPECT_FALSE(readAutoStartEntry(dir.filePath(QStringLiteral("folder.desktop"))).has_value());

    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(autoStartEntryPath(), dir.filePath(QStringLiteral("autostart/wendrake.desktop")));
    QDir(dir.path()).mkpath(QStringLiteral("autostart/wendrake.desktop"));
    ProviderContainer container;
    const auto on = run(container.future(autoStartNotifierProvider));
    ASSERT_TRUE(on.has_value());
    EXPECT_FALSE(*on);
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(WindowNotifier, ShowsWithoutFocusHidesAndTellsTheGates)
{
    NativeSplash::instance().resetForTest();
    AmbientGates::instance().resetForTest();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow *window = NativeSplash::instance().preserve(engine);
    ASSERT_TRUE(window);
    ProviderContainer container;
    const auto notifier = run(container.future(windowNotifierProvider));
    ASSERT_TRUE(notifier.has_value());
    (*notifier)->hide();
    EXPECT_FALSE((*notifier)->visible());

    (*notifier)->show(false);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(AmbientGates::instance().appSeen());
    EXPECT_FALSE(window->flags() & Qt::WindowDoesNotAcceptFocus) << "the flag is only for the showing";
    (*notifier)->hide();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(AmbientGates::instance().appSeen());
    (*notifier)->showOrHide();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(AmbientGates::instance().appSeen());
    NativeSplash::instance().resetForTest();
    AmbientGates::instance().resetForTest();
}
