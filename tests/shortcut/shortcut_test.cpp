// Ctrl+V and Meta+V outside a text field hand the clipboard to the add-profile sheet; other
// modifiers and a focused text field do not; held keys repeat; the Select key activates.
#include "core/router/root_nav_key.h"
#include "features/shortcut/widget/paste_shortcut.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Builds an ApplicationWindow whose ShortcutWrapper holds a text field and a button. The provider
// container is passed in as an initial property, with the paste action overridden to append each
// text it receives to pasted. SetUp activates the window and attaches rootNavKey to it; tests then
// send key events straight into the window and compare the list. The modifiers on V, focus in the
// text field, auto-repeat and a detached rootNavKey decide whether the clipboard reaches the
// action. pasteText is also checked on its own for its length and NUL rules.
class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useMaterialViews();
        // The override is installed when the container is built, before the window reads anything.
        // Every paste therefore lands in pasted rather than in the real action.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            pasteActionProvider.overrideWithValue([this](const QString &text) { pasted << text; }),
        });
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\nimport Wendrake\n"
                                            "ApplicationWindow {\n"
                                            "  id: w\n"
                                            "  property alias container: wrapper.container\n"
                                            "  property int clicks: 0\n"
                                            "  width: 400; height: 300; visible: true\n"
                                            "  ShortcutWrapper {\n"
                                            "    id: wrapper\n"
                                            "    anchors.fill: parent\n"
                                            "    Column {\n"
                                            "      TextField { objectName: 'field'; width: 300 }\n"
                                            "      Button { objectName: 'button'; text: 'Go'; onClicked: w.clicks++ }\n"
                                            "    }\n"
                                            "  }\n"
                                            "}"),
                          QUrl(QStringLiteral("file:///test/ShortcutWindow.qml")));
        // createWithInitialProperties sets container before the component completes, so the
        // wrapper has it from its first binding.
        root.reset(component.createWithInitialProperties(
            {{QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow *>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        // Key events go to the active window, so no key is sent until activation is confirmed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Attaching rootNavKey enables the paste shortcut; the test that detaches it gets no
        // paste.
        rootNavKey().attach(window, &engine);
    }
    void TearDown() override
    {
        // Detaching comes before the window is destroyed, so rootNavKey no longer refers to it.
        rootNavKey().detach();
        root.reset();
        container.reset();
    }

    QQuickItem *item(const char *name) { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    void press(Qt::KeyboardModifiers modifiers, bool repeat = false)
    {
        // qt_handleKeyEvent delivers the event through the window's normal path, so focus and
        // shortcut handling see it as a real key press.
        qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_V, modifiers, QStringLiteral("v"), repeat);
    }
    void release(Qt::KeyboardModifiers modifiers)
    {
        qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_V, modifiers, QStringLiteral("v"));
    }

    QQmlEngine engine;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QStringList pasted;
};

} // namespace

TEST_F(Shortcuts, CtrlOrMetaWithVAloneHandTheClipboardToTheSheet)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool pastes;
    };
    // Ctrl or Meta alone pastes, and the keypad flag is ignored. Adding Shift or Alt, combining
    // Ctrl with Meta, or pressing no modifier does not paste.
    const Case cases[] = {
        {Qt::ControlModifier, true},
        {Qt::MetaModifier, true},
        {Qt::ControlModifier | Qt::KeypadModifier, true},
        {Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::ControlModifier | Qt::MetaModifier, false},
        {Qt::NoModifier, false},
    };
    const QString link = QStringLiteral("https://sub.example.net/link/1?token=abc");
    QGuiApplication::clipboard()->setText(link);
    for (const Case &c : cases) {
        // The modifier bits are printed as an integer so a failing case can be identified.
        SCOPED_TRACE(int(c.modifiers));
        pasted.clear();
        press(c.modifiers);
        release(c.modifiers);
        // The short wait gives any queued handling a turn of the event loop before the check.
        QTest::qWait(10);
        EXPECT_EQ(pasted, c.pastes ? QStringList{link} : QStringList{});
    }
}

TEST_F(Shortcuts, AnEmptyOrBinaryOrHugeClipboardOpensTheSheetEmpty)
{
    // Each of the four presses must paste an empty string: an empty clipboard, binary-only data,
    // text containing a NUL, and text one character over pasteLimit.
    QGuiApplication::clipboard()->clear();
    press(Qt::ControlModifier);
    // setMimeData passes ownership of the QMimeData to the clipboard, so it is not deleted here.
    auto *binary = new QMimeData;
    binary->setData(QStringLiteral("application/octet-stream"), QByteArray("\x00\x01\x02", 3));
    QGuiApplication::clipboard()->setMimeData(binary);
    press(Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("vless://a\u0000b"));
    press(Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QString(pasteLimit + 1, u'a'));
    press(Qt::ControlModifier);
    EXPECT_EQ(pasted, (QStringList{QString(), QString(), QString(), QString()}));
}

TEST_F(Shortcuts, AFocusedTextFieldPastesIntoItself)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("vless://node"));
    QQuickItem *field = item("field");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    press(Qt::ControlModifier);
    release(Qt::ControlModifier);
    // The focused TextField handles Ctrl+V itself, so the action gets nothing and the field holds
    // the clipboard text.
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("vless://node"));
}

TEST_F(Shortcuts, HeldKeysPasteOnEveryRepeat)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("ss://x"));
    press(Qt::ControlModifier);
    // Auto-repeat presses count like fresh ones: one press and two repeats give three pastes.
    press(Qt::ControlModifier, true);
    press(Qt::ControlModifier, true);
    release(Qt::ControlModifier);
    EXPECT_EQ(pasted.size(), 3);
}

TEST_F(Shortcuts, NothingIsPastedBeforeTheShellShowsDialogs)
{
    // With rootNavKey detached the shortcut does not fire, even though the window is active.
    rootNavKey().detach();
    QGuiApplication::clipboard()->setText(QStringLiteral("ss://x"));
    press(Qt::ControlModifier);
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(Shortcuts, TheSelectKeyActivatesTheFocusedControl)
{
    QQuickItem *button = item("button");
    ASSERT_TRUE(button);
    // Tab focus gives the button keyboard focus, the state in which Select should act on it.
    button->forceActiveFocus(Qt::TabFocusReason);
    qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Select, Qt::NoModifier);
    qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Select, Qt::NoModifier);
    // clicks is incremented by the button's onClicked, so reaching 1 within two seconds shows
    // Select clicked it once.
    EXPECT_TRUE(waitUntil([&] { return root->property("clicks").toInt() == 1; }, std::chrono::seconds(2)));
}

TEST(PasteText, KeepsTextAndDropsBinaryAndHuge)
{
    EXPECT_EQ(pasteText(QStringLiteral("vmess://abc")), QStringLiteral("vmess://abc"));
    EXPECT_EQ(pasteText(QString()), QString());
    EXPECT_EQ(pasteText(QStringLiteral("a\u0000b")), QString());
    // Exactly pasteLimit characters pass unchanged. One more gives an empty result, the same as a
    // NUL or an empty input.
    EXPECT_EQ(pasteText(QString(pasteLimit, u'a')).size(), pasteLimit);
    EXPECT_EQ(pasteText(QString(pasteLimit + 1, u'a')), QString());
}
