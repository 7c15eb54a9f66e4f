// The close button: before the shell can show dialogs it hides; then the closing action decides,
// and "ask" shows one closing dialog, whose remembered choice is stored before the window goes.
#include "core/dialog/dialog_notifier.h"
#include "support/test_support.h"
#include "core/router/root_nav_key.h"
#include "features/window/widget/window_wrapper_state.h"
#include "window_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// Searches depth first from `item` through its child items and returns the first item whose
// objectName matches and which is visible. A hidden item with the name is passed over, but its
// children are still searched. The result is null when nothing matches.
QQuickItem *findVisible(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisible(child, name))
            return found;
    return nullptr;
}

// A Material root window with the wrapper's state on it, attached as the root navigator's window.
class WindowClose : public WindowFixture {
protected:
    // `stored` becomes the preference file before the store opens. Passing false for
    // `attachNavigator` leaves the root navigator without a window. The steps run in order: the
    // QML window is built, handed to make() as the notifier's window, initialised and exposed, and
    // only then does the wrapper state get the container and the window.
    void open(const char *stored = nullptr, bool attachNavigator = true)
    {
        test::useMaterialViews();
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&qml);
        component.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                                            "ApplicationWindow {\n"
                                            "  property bool dark: false\n"
                                            "  width: 868; height: 668\n"
                                            "  Material.theme: dark ? Material.Dark : Material.Light\n"
                                            "  Label { x: 24; y: 24; text: 'Wendrake'; font.pixelSize: 28 }\n"
                                            "}"),
                          QUrl(QStringLiteral("file:///test/CloseWindow.qml")));
        root.reset(component.create());
        // component.create() returns null when the QML fails, and the streamed errorString says
        // why.
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // qobject_cast gives null unless the root is a QQuickWindow, and ApplicationWindow is one.
        qmlWindow = qobject_cast<QQuickWindow *>(root.get());
        make(stored, {}, qmlWindow);
        // initWindowState is a coroutine, and run() drives it to completion before the exposure
        // wait below.
        run(notifier->initWindowState());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(qmlWindow));
        if (attachNavigator)
            rootNavKey().attach(qmlWindow, &qml);
        state = std::make_unique<WindowWrapperState>();
        state->setContainer(container.get());
        state->setWindow(qmlWindow);
        // Waits up to 3 s for the wrapper to report that it prevents closing, so a test's first
        // closeButton() comes after the wrapper has taken hold of the close.
        ASSERT_TRUE(waitUntil([&] { return state->preventsClose(); }, 3s));
    }
    // Detaches the navigator and lets the event loop turn once. It then drops the wrapper state
    // before the base class frees the notifier, window and container, and destroys the QML root
    // that owns qmlWindow last. Tests call it mid-test to reopen with other stored JSON, so open()
    // must work again afterwards.
    void TearDown() override
    {
        rootNavKey().detach();
        QTest::qWait(1);
        state.reset();
        WindowFixture::TearDown();
        root.reset();
    }

    // The window's close button.
    void closeButton()
    {
        // close() raises the same close request the title bar button does, and the 20 ms wait lets
        // the queued handlers run.
        qmlWindow->close();
        QTest::qWait(20);
    }
    // Waits up to 2 s for the root navigator to hold a route and takes the last one, then expects
    // its view to exist and report `opened` within 2 s. It returns null when no route appears, and
    // callers assert on that.
    DialogRoute *closingDialog()
    {
        if (!waitUntil([] { return !rootNavKey().routes().isEmpty(); }, 2s))
            return nullptr;
        DialogRoute *route = rootNavKey().routes().last();
        EXPECT_TRUE(waitUntil([&] { return route->view() && route->view()->property("opened").toBool(); }, 2s));
        return route;
    }
    // The search starts at the content item's parent, so siblings of the content are found as
    // well. The click lands on the target's centre mapped into scene coordinates, after a 30 ms
    // pause.
    void click(DialogRoute *route, const char *name)
    {
        auto *content = route->view()->property("contentItem").value<QQuickItem *>();
        QQuickItem *target = content ? findVisible(content->parentItem(), QString::fromLatin1(name)) : nullptr;
        ASSERT_TRUE(target) << name;
        QTest::qWait(30);
        QTest::mouseClick(qmlWindow, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void shoot(const QString &name)
    {
        // Writes `<name>.png` into the directory named by WENDRAKE_SHOT_DIR, or into the system
        // temp directory when that variable is unset.
        const QString out = qEnvironmentVariable("WENDRAKE_SHOT_DIR", QDir::tempPath());
        // Gives the scene 300 ms to render before the window is grabbed.
        QTest::qWait(300);
        qmlWindow->grabWindow().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Declared before `root`, so on destruction the root object goes before its engine.
    QQmlEngine qml;
    // Owns the ApplicationWindow created by open(); qmlWindow is a non-owning cast of the same
    // object.
    std::unique_ptr<QObject> root;
    QQuickWindow *qmlWindow = nullptr;
    std::unique_ptr<WindowWrapperState> state;
};

} // namespace

// With no navigator attached, a close hides the window even though the stored action is "exit",
// and the process end is never reached.
TEST_F(WindowClose, BeforeTheShellShowsDialogsItHidesWhateverTheAction)
{
    open(R"({"action_at_close": "exit"})", false);
    closeButton();
    EXPECT_FALSE(qmlWindow->isVisible());
    EXPECT_EQ(processEnds, 0);
}

// Reopens mid-test through TearDown. With "hide" the window hides and no route opens; with "exit"
// the process ends exactly once, also without a dialog.
TEST_F(WindowClose, TheStoredActionDecides)
{
    open(R"({"action_at_close": "hide"})");
    closeButton();
    EXPECT_FALSE(qmlWindow->isVisible());
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
    EXPECT_EQ(processEnds, 0);
    TearDown();
    open(R"({"action_at_close": "exit"})");
    closeButton();
    ASSERT_TRUE(waitUntil([&] { return processEnds == 1; }));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(WindowClose, AskOrAnUnknownActionOpensOneDialogForTwoClicks)
{
    // "sometimes" is no known action, and it is expected to behave like "ask".
    for (const char *stored : {R"({"action_at_close": "ask"})", R"({"action_at_close": "sometimes"})"}) {
        SCOPED_TRACE(stored);
        TearDown();
        // Removing the store file lets only this round's JSON reach the new store.
        QFile::remove(storePath());
        open(stored);
        // Two clicks in a row must still leave a single route and a single open closing dialog,
        // while the window stays shown.
        closeButton();
        closeButton();
        ASSERT_TRUE(closingDialog());
        EXPECT_EQ(rootNavKey().routes().size(), 1);
        EXPECT_TRUE(notifier->closingDialogOpen());
        EXPECT_TRUE(qmlWindow->isVisible());
    }
}

// Escape closes the dialog without a choice: the window stays and nothing is written under
// action_at_close.
TEST_F(WindowClose, DismissingTheDialogLeavesTheWindowAndTheChoice)
{
    open();
    closeButton();
    DialogRoute *route = closingDialog();
    ASSERT_TRUE(route);
    QTest::keyClick(qmlWindow, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !notifier->closingDialogOpen(); }));
    EXPECT_TRUE(qmlWindow->isVisible());
    EXPECT_EQ(storedText(QStringLiteral("action_at_close")), QStringLiteral("<none>"));
    // The next click asks again.
    closeButton();
    EXPECT_TRUE(closingDialog());
}

// Choosing Close without remembering ends the process once and still writes no action_at_close.
TEST_F(WindowClose, CloseWithoutRememberingExitsAndKeepsTheChoice)
{
    open();
    closeButton();
    DialogRoute *route = closingDialog();
    ASSERT_TRUE(route);
    EXPECT_EQ(route->view()->property("title").toString(), QStringLiteral("Hide or exit the app?"));
    shoot(QStringLiteral("window_closing_light"));
    click(route, "windowClosingClose");
    ASSERT_TRUE(waitUntil([&] { return processEnds == 1; }));
    EXPECT_EQ(storedText(QStringLiteral("action_at_close")), QStringLiteral("<none>"));
}

TEST_F(WindowClose, ARememberedCloseIsStoredBeforeTheExitEnds)
{
    open();
    QString storedAtEnd;
    // atProcessEnd runs inside the counted process end, so storedAtEnd is the file as it is at the
    // moment the exit finishes.
    atProcessEnd = [&] { storedAtEnd = storedText(QStringLiteral("action_at_close")); };
    closeButton();
    DialogRoute *route = closingDialog();
    ASSERT_TRUE(route);
    // Anywhere on the line flips the flag.
    click(route, "windowClosingRemember");
    QTest::qWait(30);
    // The dialog's `remember` property shows the flag that the click on the line set.
    EXPECT_TRUE(route->view()->property("remember").toBool());
    click(route, "windowClosingClose");
    ASSERT_TRUE(waitUntil([&] { return processEnds == 1; }));
    // The remembered choice must already be on disk when the process ends.
    EXPECT_EQ(storedAtEnd, QStringLiteral("exit"));
}

// Runs in the dark theme. The window is reshown through notifier->show() after the remembered
// hide, and the next close must hide at once with no dialog and no process end.
TEST_F(WindowClose, ARememberedHideHidesAndTheNextCloseDoesNotAsk)
{
    open();
    root->setProperty("dark", true);
    closeButton();
    DialogRoute *route = closingDialog();
    ASSERT_TRUE(route);
    // Clicks the box itself rather than the line; the stored "hide" below shows that this sets the
    // flag too.
    click(route, "windowClosingRememberBox");
    shoot(QStringLiteral("window_closing_dark"));
    click(route, "windowClosingHide");
    ASSERT_TRUE(waitUntil([&] { return !qmlWindow->isVisible(); }));
    EXPECT_EQ(storedText(QStringLiteral("action_at_close")), QStringLiteral("hide"));
    // The route must leave the navigator and the notifier must drop its open flag, or the next
    // close could count as a second click on an open dialog.
    EXPECT_TRUE(waitUntil([&] { return rootNavKey().routes().isEmpty() && !notifier->closingDialogOpen(); }));
    notifier->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qmlWindow));
    closeButton();
    EXPECT_FALSE(qmlWindow->isVisible());
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
    EXPECT_EQ(processEnds, 0);
}
