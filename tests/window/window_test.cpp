// The window's saved size, place and maximised state at start, showing and hiding, and the
// geometry written once a move or resize has settled.
#include "core/ambient/ambient_gates.h"
#include "window_fixture.h"

#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

class WindowState : public WindowFixture {
protected:
    // Resets the ambient gates after the base tear-down, so appSeen set by one test does not carry
    // into the next.
    void TearDown() override
    {
        WindowFixture::TearDown();
        AmbientGates::instance().resetForTest();
    }
    void init()
    {
        // Runs initWindowState to completion, then waits 20 ms for the window to take its size and
        // state.
        run(notifier->initWindowState());
        QTest::qWait(20);
    }
};

} // namespace

// A window counts as visible while one work area holds it with up to 10 px overhang on each side.
// A window at x 1062 and 868 px wide ends at 1930, 10 px past the first area's 1920, so it is
// held. At 1063 it ends at 1931 and is held by neither area. Below the second area, y 366 plus 668
// gives a bottom of 1034, 10 px past 1024; y 367 gives 1035. An empty area list is never visible.
TEST(WindowVisibility, TenPixelsOutsideAWorkAreaStillCount)
{
    const QList<QRectF> areas{QRectF(0, 0, 1920, 1040), QRectF(1920, 0, 1280, 1024)};
    struct Case {
        QPointF position;
        QSizeF size;
        bool visible;
    };
    const Case cases[] = {
        {{-10, -10}, {1940, 1060}, true},   // 10 outside on every side of the first
        {{-11, 100}, {868, 668}, false},    // 11 to the left, and on no other display
        {{100, -11}, {868, 668}, false},
        {{1062, 100}, {868, 668}, true},    // 10 into the second display: the first still holds it
        {{1063, 100}, {868, 668}, false},   // straddles both, held by neither
        {{2000, 366}, {868, 668}, true},    // on the second
        {{2000, 367}, {868, 668}, false},   // 11 below the second
        {{5000, 5000}, {868, 668}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x() << "," << c.position.y());
        EXPECT_EQ(WindowNotifier::checkWindowVisivility(c.position, c.size, areas), c.visible);
    }
    EXPECT_FALSE(WindowNotifier::checkWindowVisivility({0, 0}, {10, 10}, {}));
}

// With no stored state the window opens shown at 868 x 668, centred on its display, not maximised,
// with a 368 x 568 minimum.
TEST_F(WindowState, FirstStartIsCentredAtTheDefaultSizeAndCannotShrinkBelowTheMinimum)
{
    make();
    init();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(868, 668));
    EXPECT_EQ(window->position(), centred());
    EXPECT_EQ(window->minimumSize(), QSize(368, 568));
    EXPECT_FALSE(window->windowStates() & Qt::WindowMaximized);
}

// A stored place is kept only when a display holds it within the 10 px overhang. Text that does
// not parse, or an overflowing 1e308, falls back to centred. The size stays at the default in
// every case.
TEST_F(WindowState, ASavedPlaceComesBackOnlyWhileADisplayHoldsIt)
{
    struct Case {
        const char *stored;
        std::optional<QPoint> expected; // none: centred
    };
    const Case cases[] = {
        {R"({"window_position": "-10.0,-10.0"})", QPoint(-10, -10)},
        {R"({"window_position": "2100.0,300.0"})", QPoint(2100, 300)},
        {R"({"window_position": "-11.0,-10.0"})", std::nullopt},
        {R"({"window_position": "5000.0,5000.0"})", std::nullopt},
        {R"({"window_position": "5,abc"})", std::nullopt},
        {R"({"window_position": "1e308,1e308"})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Tearing down and removing the store file gives each case a fresh container, store and
        // window.
        TearDown();
        QFile::remove(storePath());
        make(c.stored);
        init();
        EXPECT_EQ(window->position(), c.expected.value_or(centred()));
        EXPECT_EQ(window->size(), QSize(868, 668));
    }
}

TEST_F(WindowState, AStoredSizeThatIsNoSizeReadsAsTheDefault)
{
    // Text that does not parse, NaN, a negative or overflowing value and a zero size all read as
    // the default.
    for (const char *stored : {R"({"window_size": "abc"})", R"({"window_size": "nan,5"})",
                               R"({"window_size": "-3,1e308"})", R"({"window_size": "0.0,0.0"})"}) {
        SCOPED_TRACE(stored);
        TearDown();
        QFile::remove(storePath());
        make(stored);
        init();
        EXPECT_EQ(window->size(), QSize(868, 668));
        EXPECT_EQ(window->position(), centred());
    }
    // Smaller than the minimum opens at the minimum.
    TearDown();
    QFile::remove(storePath());
    make(R"({"window_size": "100.0,100.0"})");
    init();
    // A stored 100 x 100 is raised to the 368 x 568 minimum.
    EXPECT_EQ(window->size(), QSize(368, 568));
}

// Under silent start the window stays hidden and the maximised state waits in maximizeWhenShown,
// with appSeen still false. The first show maximises the window and clears the flag. A later show
// after showNormal leaves the window unmaximised.
TEST_F(WindowState, MaximisedUnderSilentStartWaitsForTheFirstShow)
{
    make(R"({"window_maximized": true, "silent_start": true})");
    init();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(notifier->maximizeWhenShown());
    EXPECT_FALSE(AmbientGates::instance().appSeen());
    notifier->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized);
    EXPECT_FALSE(notifier->maximizeWhenShown());
    // Later shows leave the state as the user made it.
    window->showNormal();
    notifier->hide();
    notifier->show();
    QTest::qWait(20);
    EXPECT_FALSE(window->windowStates() & Qt::WindowMaximized);
}

// Without silent start, a stored maximised state is applied at once and nothing stays pending.
TEST_F(WindowState, MaximisedWithoutSilentStartOpensMaximised)
{
    make(R"({"window_maximized": true})");
    init();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized);
    EXPECT_FALSE(notifier->maximizeWhenShown());
}

// Without a tray, silent start, hide and showOrHide use minimising instead of hiding, so the
// window stays visible. Show and showOrHide bring it back from minimised.
TEST_F(WindowState, WithoutATrayHidingAndSilentStartMinimise)
{
    trayAvailable = false;
    make(R"({"silent_start": true})");
    init();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->visibility(), QWindow::Minimized);
    notifier->show();
    QTest::qWait(20);
    EXPECT_NE(window->visibility(), QWindow::Minimized);
    notifier->hide();
    QTest::qWait(20);
    EXPECT_TRUE(window->isVisible()) << "a hidden window could not be reached again";
    EXPECT_EQ(window->visibility(), QWindow::Minimized);
    notifier->showOrHide();
    QTest::qWait(20);
    EXPECT_NE(window->visibility(), QWindow::Minimized);
}

// showOrHide hides a shown window and shows a hidden one. Only showing marks the app as seen, and
// the window must still accept focus.
TEST_F(WindowState, ShowOrHideFlipsAndShowTellsTheAmbientClock)
{
    make();
    init();
    ASSERT_TRUE(window->isVisible());
    notifier->showOrHide();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(AmbientGates::instance().appSeen());
    notifier->showOrHide();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(AmbientGates::instance().appSeen());
    EXPECT_FALSE(window->flags() & Qt::WindowDoesNotAcceptFocus);
}

// Each scheduled save within a burst of moves restarts the wait, so ten moves give a single write.
// Maximising later writes only the flag and keeps the last normal position, while an unmaximised
// save writes all three keys.
TEST_F(WindowState, ADragWritesTheGeometryOnceItSettlesAndMaximisingOnlyTheFlag)
{
    make();
    init();
    int writes = 0;
    QObject::connect(notifier.get(), &WindowNotifier::windowStateSaved, [&] { ++writes; });
    // x runs 100, 110 … 190 in steps of 10, so the settled position written is "190.0,150.0".
    for (int x = 100; x < 200; x += 10) {
        window->setPosition(x, 150);
        notifier->scheduleSaveWindowState();
        QTest::qWait(10);
    }
    ASSERT_TRUE(waitUntil([&] { return writes == 1; }));
    // Waits one more saveDelay plus 50 ms to show that no second write follows the first.
    QTest::qWait(int(WindowNotifier::saveDelay.count()) + 50);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(storedText(QStringLiteral("window_position")), QStringLiteral("190.0,150.0"));
    EXPECT_EQ(storedText(QStringLiteral("window_size")), QStringLiteral("868.0,668.0"));
    EXPECT_EQ(storedText(QStringLiteral("window_maximized")), QStringLiteral("false"));

    window->showMaximized();
    QTest::qWait(20);
    run(notifier->saveWindowState());
    EXPECT_EQ(storedText(QStringLiteral("window_maximized")), QStringLiteral("true"));
    EXPECT_EQ(storedText(QStringLiteral("window_position")), QStringLiteral("190.0,150.0"));
    window->showNormal();
    window->setGeometry(400, 300, 1000, 700);
    QTest::qWait(20);
    run(notifier->saveWindowState());
    EXPECT_EQ(storedText(QStringLiteral("window_maximized")), QStringLiteral("false"));
    EXPECT_EQ(storedText(QStringLiteral("window_size")), QStringLiteral("1000.0,700.0"));
    EXPECT_EQ(storedText(QStringLiteral("window_position")), QStringLiteral("400.0,300.0"));
}
