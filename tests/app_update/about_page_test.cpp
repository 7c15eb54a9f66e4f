// The about page rendered offscreen: the check with its ring, the toast, the dialog without
// Ignore and the error toast; the store build without the update rows; copy, folder and links.
#include "../dialog/dialog_fixture.h"
#include "app_update_fixture.h"
#include "core/app_info/project_links.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/general_preferences.h"
#include "support/recording_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Combines the offscreen window and dialog navigation of the dialog fixture with the update
// world's server, store and container. The using declaration makes an unqualified `container` mean
// the update world's one.
class AboutPageTest : public DialogFixture, protected UpdateWorld {
protected:
    using UpdateWorld::container;

    void SetUp() override
    {
        DialogFixture::SetUp();
        // start builds the container that load reads, so it has to run before any page is made.
        // The launcher is installed so folder and link clicks are recorded instead of opened.
        start();
        UriUtils::setLauncher(launcher);
    }
    void TearDown() override
    {
        // Teardown order matters. The page goes first, then open dialog routes are dismissed and
        // given a moment to close, then the window fixture tears down. The container is dropped
        // last, since the page and the dialogs were given it.
        page.reset();
        for (DialogRoute *route : rootNavKey().routes())
            route->dismiss();
        QTest::qWait(50);
        DialogFixture::TearDown();
        UriUtils::setLauncher(nullptr);
        container.reset();
    }

    void load()
    {
        // Drops an earlier page so that a reload after build binds to the new container. The toast
        // controller is read from that same container and marked as attached to a host.
        page.reset();
        toasts = container->read(inAppNotificationControllerProvider);
        toasts->setHostAttached(true);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/about/widget/AboutPage.qml")),
                                QQmlComponent::PreferSynchronous);
        // PreferSynchronous is only a preference, so the wait covers a component still loading;
        // after three seconds the test fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !component.isLoading(); }, 3000));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The container is passed as an initial property, so it is set before the page's bindings
        // first evaluate.
        const QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())}};
        page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, engine.rootContext())));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        // Parenting and sizing to the window's content item lets the rows lay out and report
        // visibility; the short wait lets that settle.
        page->setParentItem(window->contentItem());
        page->setSize(window->size());
        QTest::qWait(50);
    }
    QQuickItem *find(const char *name)
    {
        // A missing child is recorded as a test failure, but null is still returned; shows instead
        // treats a missing child as hidden.
        auto *found = page->findChild<QQuickItem *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    bool shows(const char *name)
    {
        QQuickItem *found = page->findChild<QQuickItem *>(QString::fromLatin1(name));
        return found && found->isVisible();
    }
    QStringList dialogActions()
    {
        // Reads the action ids from the model inside the topmost dialog route; with no route open
        // the list is empty.
        const auto routes = rootNavKey().routes();
        if (routes.isEmpty())
            return {};
        QObject *model = routes.last()->view()->findChild<QObject *>(QStringLiteral("newVersionModel"));
        QStringList ids;
        for (const QVariant &a : model->property("actions").toList())
            ids << a.toMap().value(QStringLiteral("id")).toString();
        return ids;
    }

    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<InAppNotificationController> toasts;
    std::unique_ptr<QQuickItem> page;
};

} // namespace

TEST_F(AboutPageTest, CheckShowsTheRingThenTheLatestVersionToast)
{
    load();
    EXPECT_EQ(textOf(find("aboutVersion")), "Version 1.4.0");
    EXPECT_TRUE(shows("aboutCheckForUpdate"));
    EXPECT_TRUE(shows("aboutBetaUpdates"));
    EXPECT_FALSE(shows("aboutChecking"));
    // The first answer stalls; the client's retry finds the list.
    server.answers[QStringLiteral("/releases")] = Answer{200, {}, "[", false, 100, false, true};
    // The click starts the check, and the checking ring must appear while the first request is
    // pending; the screenshot records that state.
    click(find("aboutCheckForUpdate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("aboutChecking"); }, 2000));
    shoot(QStringLiteral("about-checking"));
    // The retried request now gets a list whose only release equals the running version. That
    // gives the success toast and opens no dialog.
    serveReleases({releaseJson("1.4.0")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->showing(); }, 5000));
    EXPECT_EQ(toasts->message(), QStringLiteral("You\u2019re using the latest version"));
    EXPECT_EQ(toasts->kind(), InAppNotificationController::NotificationType::success);
    EXPECT_FALSE(shows("aboutChecking"));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(AboutPageTest, ANewerOrIgnoredReleaseOpensTheDialogWithoutIgnore)
{
    load();
    // The ignored version is written to the shared store. build then makes a fresh container over
    // the same store, and the page is loaded again so it reads that container.
    run(store->set(QStringLiteral("ignored_release_version"), QStringLiteral("1.5.0")));
    build(runningApp(QStringLiteral("1.4.0")));
    load();
    serveReleases({releaseJson("1.5.0")});
    click(find("aboutCheckForUpdate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rootNavKey().routes().isEmpty(); }, 5000));
    // A release that was ignored still opens the dialog when checked by hand, and the dialog
    // offers only later and update.
    EXPECT_EQ(container->read(appUpdateNotifierProvider)->state().kind(), AppUpdateState::Kind::ignored);
    EXPECT_EQ(dialogActions(), (QStringList{"later", "update"}));
    EXPECT_FALSE(toasts->showing());
}

TEST_F(AboutPageTest, AFailedCheckIsAnErrorToast)
{
    load();
    server.answers[QStringLiteral("/releases")] = Answer{404, {}, "none"};
    click(find("aboutCheckForUpdate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->showing(); }, 5000));
    EXPECT_EQ(toasts->kind(), InAppNotificationController::NotificationType::error);
    EXPECT_FALSE(toasts->message().isEmpty());
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(AboutPageTest, ResultsAfterThePageWentAreIgnored)
{
    load();
    // The page is destroyed before the check runs, so its success must not reach the toast
    // controller.
    page.reset();
    serveReleases({releaseJson("1.4.0")});
    run(container->read(appUpdateNotifierProvider)->check());
    QTest::qWait(50);
    EXPECT_FALSE(container->read(inAppNotificationControllerProvider)->showing());
}

TEST_F(AboutPageTest, AStoreBuildHasNoUpdateRows)
{
    // A store release hides the check and beta rows, while every other row must stay visible.
    build(runningApp(QStringLiteral("1.4.0"), Release::microsoftStore));
    load();
    EXPECT_FALSE(shows("aboutCheckForUpdate"));
    EXPECT_FALSE(shows("aboutBetaUpdates"));
    for (const char *name : {"aboutWorkingDir", "aboutDivider", "aboutReportProblem", "aboutSourceCode", "aboutTelegram",
                             "aboutTerms", "aboutPrivacy"})
        EXPECT_TRUE(shows(name)) << name;
}

TEST_F(AboutPageTest, CopyFolderBetaAndLinks)
{
    load();
    // Copy is an item of a menu, so the wait lets the menu open before the item is looked up.
    click(find("aboutMenuButton"));
    QTest::qWait(250);
    auto *copy = page->findChild<QQuickItem *>(QStringLiteral("aboutCopy"));
    ASSERT_TRUE(copy);
    click(copy);
    // The copied text is the running record's summary: three lines, with the prod tag and the
    // general release.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), runningApp(QStringLiteral("1.4.0")).format());
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(u'\n'), 2);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("[prod]")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("general release")));

    click(find("aboutBetaUpdates"));
    // The beta row toggles the preference; the wait passes once its state reads true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return container->read(Preferences::betaUpdates)->state(); }, 2000));

    for (const char *row : {"aboutWorkingDir", "aboutSourceCode", "aboutTelegram", "aboutTerms", "aboutPrivacy"})
        click(find(row));
    // Each of the five rows hands one URL to the launcher, in click order. The folder row opens
    // the fixture's temporary directory, which is the working directory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->launched.size() == 5; }, 2000)) << launcher->launched.join(u' ').toStdString();
    EXPECT_EQ(launcher->launched,
              (QStringList{QUrl::fromLocalFile(dir.path()).toString(), ProjectLinks::sourceCode().toString(),
                           ProjectLinks::telegramApp().toString(), ProjectLinks::terms().toString(),
                           ProjectLinks::privacy().toString()}));
    // The report dialog is not here yet: its row is shown switched off.
    EXPECT_FALSE(find("aboutReportProblem")->isEnabled());
}
