// Qt Quick's file dialog on an offscreen root window, answered as a user would.
#include "core/platform/file_dialogs.h"
#include "core/router/root_nav_key.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace wendrake::test {
namespace {

class QuickDialogs : public ::testing::Test {
protected:
    // The window is built from inline QML. qobject_cast gives null if the created object is not a
    // QQuickWindow, and the assertion then prints the component's errors.
    void SetUp() override
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nWindow { width: 640; height: 480; visible: true }", QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        rootNavKey().attach(window.get(), &engine);
    }
    // Detaching happens here, before the fixture's members, the window among them, are destroyed.
    void TearDown() override { rootNavKey().detach(); }

    // The dialog once it is open.
    QObject *openDialog()
    {
        QObject *found = nullptr;
        // Polls until a direct child of the window exposes a defaultSuffix property and is
        // visible. The last such child wins, and null is returned if the wait gives up.
        waitUntil([&] {
            for (QObject *child : window->findChildren<QObject *>(Qt::FindDirectChildrenOnly))
                if (child->metaObject()->indexOfProperty("defaultSuffix") >= 0 && child->property("visible").toBool())
                    found = child;
            return found != nullptr;
        });
        return found;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QuickFileDialogs dialogs;
};

TEST_F(QuickDialogs, SaveProposesTheNameAndGivesTheChosenPath)
{
    // The task is only awaited by run after the dialog has been answered, so the dialog stays open
    // while the test inspects it.
    auto answer = dialogs.saveFile(u"options.json"_qs, u"json"_qs);
    QObject *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("defaultSuffix").toString(), u"json"_qs);
    EXPECT_TRUE(dialog->property("selectedFile").toUrl().toLocalFile().endsWith(u"/options.json"_qs));
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{u"JSON (*.json)"_qs});
    // Taken as proposed.
    const QString proposed = dialog->property("selectedFile").toUrl().toLocalFile();
    // Accepting without touching the selection must hand back the proposed full path.
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(run(std::move(answer)), std::optional<QString>(proposed));
}

TEST_F(QuickDialogs, ACancelledDialogGivesNothing)
{
    auto answer = dialogs.openFile(u"json"_qs);
    QObject *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_EQ(run(std::move(answer)), std::nullopt);
}

// With no window attached, both dialogs finish at once with no path, as a cancel would.
TEST(QuickDialogsWithoutAWindow, CountAsCancelled)
{
    QuickFileDialogs dialogs;
    EXPECT_EQ(run(dialogs.saveFile(u"options.json"_qs, u"json"_qs)), std::nullopt);
    EXPECT_EQ(run(dialogs.openFile(u"json"_qs)), std::nullopt);
}

} // namespace
} // namespace wendrake::test
