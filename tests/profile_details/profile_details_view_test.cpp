// The details page rendered offscreen over the real notifier, the stand-in engine and SQLite:
// renaming and saving a remote profile, and the text view's parse error.
#include "../profile_actions/profile_actions_fixture.h"
#include "support/test_support.h"

#include "features/profile/details/profile_details_page_model.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::run;
using test::waitUntil;

// Stands for the router: the page closes itself through pop().
class PopRecorder : public QObject {
    Q_OBJECT
public:
    // Counts calls to pop(). A value of 0 means the page stayed open, and 1 means it closed itself
    // once.
    int pops = 0;
    // Invokable so the page's QML can call router.pop(). It returns true so the page sees each pop
    // as accepted.
    Q_INVOKABLE bool pop()
    {
        ++pops;
        return true;
    }
};

class ProfileDetailsViewTest : public test::ProfileActionsFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because it builds the container that open() hands to the page.
        ProfileActionsFixture::SetUp();
        test::useMaterialViews();
        // The page's URL lies under qrc:/qt/qml, so the Wendrake QML module has to resolve from
        // the same import root.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1000, 760);
        window.show();
        // Clicks and key events only reach items once the window is exposed. A failed wait ends
        // SetUp, so no test runs against a hidden window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The page and the model it created are destroyed while the container they were given
        // still exists, before the base TearDown runs.
        page.reset();
        ProfileActionsFixture::TearDown();
    }

    // Builds the details page for one profile id and waits until its model has data and its
    // configuration is no longer loading. For a JSON configuration it also waits for the editor to
    // load. It returns null, with the component's error text attached to the failed expectation,
    // if the page could not be created.
    ProfileDetailsPageModel *open(const QString &id)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/details/ProfileDetailsPage.qml")));
        const QVariantMap properties{
            {QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())},
            {QStringLiteral("router"), QVariant::fromValue<QObject *>(&router)},
            {QStringLiteral("routeInfo"), QVariantMap{{QStringLiteral("parameters"), QVariantMap{{QStringLiteral("id"), id}}}}}};
        // Initial properties are set before the component completes, so the page already sees its
        // container, router and route id when it starts loading.
        page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, engine.rootContext())));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        if (!page)
            return nullptr;
        // Parenting the page into the window's content item and sizing it to the window puts its
        // controls where clicks at their positions land.
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        auto *model = qvariant_cast<ProfileDetailsPageModel *>(page->property("model"));
        // Requires the model's status to be "data" and its configuration status to be anything but
        // "loading".
        EXPECT_TRUE(waitUntil([&] { return model->status() == u"data" && model->configStatus() != u"loading"; }));
        if (model->configStatus() == u"json") {
            EXPECT_TRUE(waitUntil([&] { return model->editor()->loaded(); }));
        }
        // A short pause lets bindings and layout settle before a test starts clicking.
        QTest::qWait(50);
        return model;
    }
    // Sends each character as its own key click to the window, so it goes to whichever item has
    // focus.
    void type(const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(&window, *c);
    }
    // findChild searches recursively by object name and returns the first match, whether it is
    // visible or not.
    QQuickItem *item(const char *name) const { return page->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    void click(QQuickItem *target) { ASSERT_TRUE(test::clickItem(&window, target)); }

    QQmlEngine engine;
    QQuickWindow window;
    PopRecorder router;
    // Owns the created page. It is reset in TearDown, ahead of the members declared above it.
    std::unique_ptr<QQuickItem> page;
};

TEST_F(ProfileDetailsViewTest, RenameAndSaveARemoteProfile)
{
    const RemoteProfileEntity profile = addRemote(QStringLiteral("/sub"));
    ProfileDetailsPageModel *model = open(profile.id);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->isRemote());
    EXPECT_EQ(model->configStatus(), "json");
    QQuickItem *save = item("profileSave");
    ASSERT_TRUE(save);
    // The save button starts disabled because the state does not differ from what was loaded.
    EXPECT_FALSE(save->isEnabled()) << "nothing changed yet";

    QQuickItem *name = item("profileNameInput");
    ASSERT_TRUE(name);
    click(name);
    // Ctrl+A followed by Delete empties the name field, and an empty name already counts as a
    // change.
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Delete);
    // An empty name blocks the save with its message and sends nothing.
    ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }));
    click(save);
    ASSERT_TRUE(waitUntil([&] { return model->nameError() == u"Name is required"; }));
    // The page did not pop, so it is still open with the error shown.
    EXPECT_EQ(router.pops, 0);

    click(name);
    type("Renamed");
    // Each keystroke reaches the notifier's state straight away. The field was emptied, so the
    // user override's name is exactly "Renamed" before any save.
    EXPECT_EQ(model->notifier()->state().value()->profile.userOverride()->name, "Renamed");
    click(save);
    // Saving goes through the notifier and the repository before the page pops once, so the wait
    // is allowed up to 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return router.pops == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(shownToasts.contains("Profile updated"));
    EXPECT_TRUE(shownToasts.contains("Profile saved"));
    // Reads the row back from the repository, so the check covers what was persisted and not only
    // the state. The outer test is the call's success and the inner test is that the profile
    // exists.
    const auto stored = run(repository()->getById(profile.id));
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->userOverride()->name, "Renamed");
}

TEST_F(ProfileDetailsViewTest, InvalidTextTurnsTheFrameRedAndDisablesSave)
{
    const RemoteProfileEntity profile = addRemote(QStringLiteral("/text"));
    ProfileDetailsPageModel *model = open(profile.id);
    ASSERT_TRUE(model);
    JsonEditorModel *editor = model->editor();
    editor->setEditor(QStringLiteral("text"));
    // Awaiting settle lets the editor rebuild its text and line list for the text view before the
    // view is inspected.
    run(editor->settle());
    QQuickItem *frame = item("jsonEditor");
    ASSERT_TRUE(frame);
    // The text view is a list of one-line fields over the editor's lines.
    QQuickItem *area = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (area = item("jsonTextArea")) && area->isVisible(); }));
    const QString original = stringifyData(editor->document());
    EXPECT_EQ(editor->text(), original);
    // The list view's count has to match the editor's line model before every line can be reached
    // by index.
    ASSERT_TRUE(waitUntil([&] { return area->property("count").toInt() == editor->lines()->rowCount(); }));
    const int last = editor->lines()->rowCount() - 1;
    // Calls the ListView's itemAtIndex. It gives null for a row whose delegate has not been
    // created.
    const auto lineField = [&](int row) {
        QQuickItem *field = nullptr;
        QMetaObject::invokeMethod(area, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, field), Q_ARG(int, row));
        return field;
    };
    area->forceActiveFocus();
    // Ctrl+End moves focus to the field of the last line.
    QTest::keyClick(&window, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return lineField(last) && lineField(last)->hasActiveFocus(); }));
    // Enter breaks the line, Backspace at a line's start joins it again.
    QTest::keyClick(&window, Qt::Key_Return);
    type("}}");
    EXPECT_EQ(editor->text(), original + "\n}}");
    ASSERT_TRUE(lineField(last + 1));
    EXPECT_TRUE(lineField(last + 1)->hasActiveFocus());
    // Two Backspaces delete "}}". The third, at the start of the now empty line, joins it back
    // onto the previous line and restores the original.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&window, Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), original);
    // The last line is "}", so typing "}}" at its end gives "}}}", which no longer parses.
    type("}}");
    ASSERT_TRUE(editor->text().endsWith("}}}"));
    EXPECT_EQ(lineField(last)->property("text").toString(), "}}}");
    // The change has not been parsed yet, so save is still allowed here.
    EXPECT_TRUE(model->saveEnabled()) << "a pending change can be saved";
    // The parse timer is fired here rather than waited for.
    ASSERT_TRUE(editor->fireChangeTimer());
    run(editor->settle());
    EXPECT_TRUE(editor->parseError());
    // A parse error widens the frame's border from 1 to 2 and sets the colour checked on the next
    // line.
    EXPECT_EQ(frame->property("border").value<QObject *>()->property("width").toReal(), 2.0);
    EXPECT_EQ(frame->property("border").value<QObject *>()->property("color").value<QColor>(), QColor(0xF4, 0x43, 0x36));
    EXPECT_FALSE(model->saveEnabled());
    EXPECT_FALSE(item("profileSave")->isEnabled());

    // Formatting rewrites the text from the editor's document. This drops the trailing braces,
    // clears the error and brings the last line back to "}".
    click(item("editorFormat"));
    run(editor->settle());
    EXPECT_FALSE(editor->parseError());
    EXPECT_EQ(editor->text(), stringifyData(editor->document()));
    EXPECT_TRUE(waitUntil([&] { return lineField(last) && lineField(last)->property("text").toString() == u"}"; }));
    EXPECT_EQ(frame->property("border").value<QObject *>()->property("width").toReal(), 1.0);
}

TEST_F(ProfileDetailsViewTest, APlainTextConfigurationIsEditedLineByLine)
{
    // The profile is stored with a valid object, and its file is then overwritten on disk below.
    const auto id = run(repository()->addLocal(
        QStringLiteral(R"({"outbounds": [{"type": "direct", "tag": "direct"}]})"), std::nullopt));
    ASSERT_TRUE(id.has_value());
    {
        // Not an object: offered as plain text.
        QFile file(QDir(dirPath()).filePath(QStringLiteral("configs/%1.json").arg(*id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[1, 2,\n 3]");
    }
    ProfileDetailsPageModel *model = open(*id);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->configStatus(), "text");
    QQuickItem *plain = nullptr;
    // The two lines of the file give the list two delegates.
    ASSERT_TRUE(waitUntil([&] { return (plain = item("profilePlainConfig")) && plain->property("count").toInt() == 2; }));
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(plain, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("text").toString(), "[1, 2,");
    click(first);
    // End followed by Delete joins " 3]" onto the first line with the cursor at the join, so
    // typing " 4," gives "[1, 2, 4, 3]".
    QTest::keyClick(&window, Qt::Key_End);
    QTest::keyClick(&window, Qt::Key_Delete); // joins the next line
    type(" 4,");
    EXPECT_EQ(model->configText(), "[1, 2, 4, 3]") << "every edit reaches the state";
    // Return splits the line after "4,", which restores two lines with " 3]" on the second.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(model->plainLines()->rowCount(), 2);
    EXPECT_EQ(model->configText(), "[1, 2, 4,\n 3]");
    EXPECT_TRUE(model->saveEnabled());
}

} // namespace
} // namespace wendrake

#include "profile_details_view_test.moc"
