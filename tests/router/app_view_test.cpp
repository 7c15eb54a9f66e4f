/*
 * Tests of the lifecycle listener, the mapping from Qt application states to lifecycle states, and
 * AppView. The listener counts resumes from a sequence of states. AppView is attached to a real
 * window to check how minimising, restoring and hiding change appSeen and the resumed signal.
 * Width measurements are checked so that only a change of width class emits breakpointChanged.
 */
#include "features/app/widget/app_lifecycle.h"
#include "features/app/widget/app_view.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using S = AppLifecycleState;

// Resume fires on the first resumed state, and again only if hidden or paused came in between.
// Inactive alone does not count, so {resumed, paused, resumed, hidden, resumed} gives 3.
TEST(AppLifecycleTest, ResumeRunsFirstAndAfterEveryReturnFromHiddenOrPaused)
{
    const struct {
        std::vector<S> states;
        int resumes;
    } cases[] = {
        {{S::resumed}, 1},
        {{S::resumed, S::resumed}, 1},
        {{S::inactive, S::resumed}, 1},
        {{S::resumed, S::inactive, S::resumed}, 1},
        {{S::resumed, S::inactive, S::hidden, S::inactive, S::resumed}, 2},
        {{S::resumed, S::hidden, S::paused, S::hidden, S::resumed}, 2},
        {{S::resumed, S::paused, S::resumed, S::hidden, S::resumed}, 3},
        {{S::hidden, S::detached}, 0},
    };
    for (const auto &c : cases) {
        int resumes = 0;
        AppLifecycleListener listener([&] { ++resumes; });
        for (S s : c.states)
            listener.handle(s);
        EXPECT_EQ(resumes, c.resumes) << "case with " << c.states.size() << " states";
    }
}

TEST(AppLifecycleTest, PlatformStatesMapToLifecycleStates)
{
    EXPECT_EQ(lifecycleOfApplicationState(Qt::ApplicationActive), S::resumed);
    EXPECT_EQ(lifecycleOfApplicationState(Qt::ApplicationInactive), S::inactive);
    EXPECT_EQ(lifecycleOfApplicationState(Qt::ApplicationHidden), S::hidden);
    EXPECT_EQ(lifecycleOfApplicationState(Qt::ApplicationSuspended), S::paused);
}

TEST(AppViewTest, MinimiseAndRestoreDoNotResumeButStopAnimations)
{
    // Resets a shared singleton so state from earlier tests does not carry over.
    AmbientGates::instance().resetForTest();
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    // Waits for exposure so the view sees a visible window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppView view;
    QSignalSpy resumed(&view, &AppView::resumed);
    view.setWindow(&window);
    view.seeLifecycle(S::resumed);
    EXPECT_EQ(resumed.count(), 1);
    EXPECT_TRUE(view.appSeen());

    window.setVisibility(QWindow::Minimized);
    QTest::qWait(20);
    // A window manager may ignore the minimise request, so appSeen is checked only if it took
    // effect.
    if (window.visibility() == QWindow::Minimized) {
        EXPECT_FALSE(view.appSeen());
    }
    window.setVisibility(QWindow::Windowed);
    QTest::qWait(20);
    EXPECT_TRUE(view.appSeen());
    EXPECT_EQ(resumed.count(), 1) << "a minimised window is no hidden application";

    window.hide();
    QTest::qWait(20);
    EXPECT_FALSE(view.appSeen());
    // Paused in between makes the next resumed count again.
    view.seeLifecycle(S::paused);
    view.seeLifecycle(S::resumed);
    EXPECT_EQ(resumed.count(), 2);
}

TEST(AppViewTest, WidthClassIsReportedOnlyWhenItChanges)
{
    AppView view;
    QSignalSpy changed(&view, &AppView::breakpointChanged);
    // 1280 and 900 are in the same class, so only the first measure reports a change.
    view.measure(1280);
    view.measure(900);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(view.mobileLayout());
    view.measure(599.9);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(view.mobileLayout());
}

} // namespace
} // namespace wendrake
