// The new-version dialog rendered offscreen over the real updater and a loopback origin: its
// lines and actions in every state, no dismissal while busy, images never fetched, only web
// links opened.
#include "../dialog/dialog_fixture.h"
#include "app_update_fixture.h"
#include "core/dialog/dialog_notifier.h"
#include "core/failure/error_presenter.h"
#include "core/localization/l10n.h"
#include "features/app_update/data/github_release_parser.h"
#include "features/app_update/widget/changelog_text.h"
#include "support/recording_launcher.h"

#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Renders the new-version dialog over a real update world. Every link the dialog opens goes to a
// RecordingLauncher, so tests can read its launched list.
class NewVersionDialogTest : public DialogFixture, protected UpdateWorld {
protected:
    using UpdateWorld::container;

    // The dialog fixture is set up first. start() then builds the update world and its container,
    // and only after that is the recording launcher installed globally for this test.
    void SetUp() override
    {
        DialogFixture::SetUp();
        start();
        UriUtils::setLauncher(launcher);
    }
    void TearDown() override
    {
        // The pending dialog task is dropped before the container that owns the notifiers is
        // reset. The global launcher is cleared, so the next test begins without this test's
        // recorder.
        DialogFixture::TearDown();
        shown.reset();
        UriUtils::setLauncher(nullptr);
        container.reset();
    }

    // Asks the dialog notifier to show the dialog for a running version of 1.4.0, with the release
    // wrapped in a QVariant. The returned coroutine is kept in shown, so a test can later pass it
    // to answered() to wait for the dialog's result.
    DialogRoute *open(const RemoteVersionEntity &release, bool canIgnore)
    {
        auto service = container->read(dialogNotifierProvider);
        // emplace replaces any earlier task. A test that opens the dialog twice must hand the
        // first task to answered() before calling open again.
        shown.emplace(service->showNewVersion(canIgnore, QStringLiteral("1.4.0"), QVariant::fromValue(release)));
        return openedTop(1);
    }
    // Flattens the model's actions list of maps into their id strings, in the order the model
    // gives them. Tests can then compare the buttons as a plain list such as {"ignore", "later",
    // "update"}.
    QStringList actionIds(DialogRoute *route)
    {
        QObject *model = route->view()->findChild<QObject *>(QStringLiteral("newVersionModel"));
        QStringList ids;
        for (const QVariant &a : model->property("actions").toList())
            ids << a.toMap().value(QStringLiteral("id")).toString();
        return ids;
    }
    QString stateLine(DialogRoute *route)
    {
        QObject *model = route->view()->findChild<QObject *>(QStringLiteral("newVersionModel"));
        return model->property("stateLine").toString();
    }
    std::shared_ptr<AppUpdater> updater() { return container->read(appUpdaterProvider); }
    // Wraps the given bytes as the setup asset of the fixture's release document and parses it.
    // The optional is dereferenced, so the document must parse.
    RemoteVersionEntity release(const QByteArray &bytes) { return *GithubReleaseParser::parse(setupRelease(bytes)); }

    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // Empty until open() runs. Each open() replaces its value.
    std::optional<QCoro::Task<void>> shown;
};

} // namespace

TEST_F(NewVersionDialogTest, IdleActionsVersionsAndWhatsNew)
{
    auto r = release("setup");
    DialogRoute *route = open(r, true);
    ASSERT_TRUE(route);
    // With canIgnore true, all three idle actions appear. A later call with canIgnore false drops
    // only ignore.
    EXPECT_EQ(actionIds(route), (QStringList{"ignore", "later", "update"}));
    EXPECT_EQ(textOf(item(route, "dialogTitle")), "Update available");
    EXPECT_EQ(textOf(item(route, "newVersionMessage")), "A new version of Wendrake is available. Update now?");
    EXPECT_EQ(textOf(item(route, "newVersionChangelogTitle")), "What's new");
    // "faster start" comes from the body of the fixture's release document.
    EXPECT_TRUE(textOf(item(route, "newVersionChangelogText")).contains(QStringLiteral("faster start")));
    click(route, "newVersion_later");
    answered(std::move(*shown));

    // Without a changelog the title item still exists but is hidden. That is why the test looks it
    // up with findChild and checks isVisible rather than checking for absence.
    r.changelog.reset();
    route = open(r, false);
    EXPECT_EQ(actionIds(route), (QStringList{"later", "update"}));
    auto *title = route->view()->findChild<QQuickItem *>(QStringLiteral("newVersionChangelogTitle"));
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isVisible());
    // In the idle state Escape dismisses the dialog, so the task completes.
    key(Qt::Key_Escape);
    answered(std::move(*shown));
}

TEST_F(NewVersionDialogTest, DownloadingShowsThePercentAndRefusesToBeDismissed)
{
    const QByteArray bytes(1000, 'x');
    auto r = release(bytes);
    // The server sends the first 400 bytes and then 56 more of a declared 1000. The download stays
    // in progress at 456 of 1000 bytes, which is 45.6%, and the state line shows it rounded as
    // 46%.
    server.answers[QStringLiteral("/setup.exe")] =
        Answer{200, {}, bytes.left(400), false, 1000, false, true, bytes.mid(400, 56)};
    DialogRoute *route = open(r, true);
    click(route, "newVersion_update");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateLine(route) == QStringLiteral("Downloading\u2026 46%"); }, 5000))
        << stateLine(route).toStdString();
    EXPECT_EQ(actionIds(route), QStringList{"cancel"});
    EXPECT_TRUE(item(route, "newVersionProgress"));
    shoot(QStringLiteral("new-version-downloading"));

    // Neither Escape nor a click near the window corner may close the dialog while it downloads.
    // The 200 ms wait gives any dismissal time to land before the route and the stack are checked.
    key(Qt::Key_Escape);
    clickAt(QPointF(10, 10));
    QTest::qWait(200);
    EXPECT_FALSE(route->isCompleted());
    EXPECT_EQ(rootNavKey().routes().size(), 1);

    // Cancel brings the updater back to idle, and the idle actions return. Nothing was ever handed
    // to the installer.
    click(route, "newVersion_cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater()->state() == AppUpdaterState::idle(); }, 3000));
    EXPECT_EQ(actionIds(route), (QStringList{"ignore", "later", "update"}));
    key(Qt::Key_Escape);
    answered(std::move(*shown));
    EXPECT_TRUE(installer->started.isEmpty());
}

TEST_F(NewVersionDialogTest, WithoutATotalTheBarMovesWithoutAValue)
{
    const QByteArray bytes(1000, 'x');
    auto json = setupRelease(bytes);
    // A size of 0 together with no declared length in the answer leaves the download without a
    // total. The bar must then be indeterminate and the line must have no percent.
    json["assets"][0]["size"] = 0;
    server.answers[QStringLiteral("/setup.exe")] = Answer{200, {}, bytes.left(300), false, std::nullopt, true, true};
    DialogRoute *route = open(*GithubReleaseParser::parse(json), false);
    click(route, "newVersion_update");
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater()->state().kind() == AppUpdaterState::Kind::downloading; }, 3000));
    // This wait lets progress updates arrive, so the check covers a running download rather than
    // only its first moment.
    QTest::qWait(300);
    EXPECT_EQ(stateLine(route), QStringLiteral("Downloading\u2026"));
    QQuickItem *bar = item(route, "newVersionProgress");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->property("indeterminate").toBool());
    click(route, "newVersion_cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater()->state() == AppUpdaterState::idle(); }, 3000));
    key(Qt::Key_Escape);
    answered(std::move(*shown));
}

TEST_F(NewVersionDialogTest, InstallingAndFailedStates)
{
    DialogRoute *route = open(release("the setup program"), false);
    click(route, "newVersion_update");
    // A full download reaches installing and asks the app to quit once, which the quits counter
    // records.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater()->state() == AppUpdaterState::installing() && quits == 1; }, 5000));
    EXPECT_EQ(stateLine(route), QStringLiteral("Starting the installer\u2026"));
    EXPECT_TRUE(actionIds(route).isEmpty());
    key(Qt::Key_Escape);
    QTest::qWait(200);
    EXPECT_FALSE(route->isCompleted());
    // While installing there are no actions and Escape is refused. The route is therefore removed
    // straight from the root stack so the task can finish.
    rootNavKey().remove(route);
    answered(std::move(*shown));

    // A fresh run whose download does not match its digest.
    build(runningApp(QStringLiteral("1.4.0")));
    auto json = setupRelease("published");
    // The document's digest describes "published", but the server returns "tampered!". The
    // declared size is set to its 9 characters, so the size matches and the digest check is what
    // fails.
    server.answers[QStringLiteral("/setup.exe")].body = "tampered!";
    json["assets"][0]["size"] = 9;
    route = open(*GithubReleaseParser::parse(json), true);
    click(route, "newVersion_update");
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater()->state().kind() == AppUpdaterState::Kind::failed; }, 5000));
    const Error failed = *updater()->state().error();
    EXPECT_TRUE(failed.toString().contains(QStringLiteral("SHA-256 verification failed"))) << failed.toString().toStdString();
    // The failed line joins a fixed sentence and the short form of the error, which ErrorPresenter
    // builds from the current translations, with a newline between them.
    EXPECT_EQ(stateLine(route), QStringLiteral("The update could not be installed.\n") +
                                    ErrorPresenter::presentShortError(L10n::instance()->translations(), failed));
    EXPECT_EQ(actionIds(route), (QStringList{"openPage", "tryAgain"}));
    click(route, "newVersion_openPage");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher->launched.isEmpty(); }, 2000));
    EXPECT_EQ(launcher->launched, QStringList{"https://example.org/releases/1.5.0"});
    key(Qt::Key_Escape);
    answered(std::move(*shown));
}

TEST_F(NewVersionDialogTest, OnThisPlatformUpdateOpensTheReleasePage)
{
    // Passing std::nullopt as the second argument makes update open the release page. No setup.exe
    // is requested, the updater stays idle and the dialog stays open.
    build(runningApp(QStringLiteral("1.4.0")), std::nullopt);
    DialogRoute *route = open(release("setup"), true);
    click(route, "newVersion_update");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher->launched.isEmpty(); }, 2000));
    EXPECT_EQ(launcher->launched, QStringList{"https://example.org/releases/1.5.0"});
    EXPECT_EQ(server.count(QStringLiteral("/setup.exe")), 0);
    EXPECT_EQ(updater()->state(), AppUpdaterState::idle());
    EXPECT_FALSE(route->isCompleted());
    key(Qt::Key_Escape);
    answered(std::move(*shown));
}

TEST_F(NewVersionDialogTest, IgnoreStoresTheVersionThenCloses)
{
    DialogRoute *route = open(release("setup"), true);
    click(route, "newVersion_ignore");
    answered(std::move(*shown));
    // Ignore saves the release's version and moves the update notifier to ignored before the
    // dialog closes.
    EXPECT_EQ(store->get(QStringLiteral("ignored_release_version")), PreferenceValue(QStringLiteral("1.5.0")));
    EXPECT_EQ(container->read(appUpdateNotifierProvider)->state().kind(), AppUpdateState::Kind::ignored);
}

TEST_F(NewVersionDialogTest, ImagesAreNeverFetchedAndOnlyWebLinksOpen)
{
    auto r = release("setup");
    const QString picture = server.url(QStringLiteral("/picture.png"));
    const QString tag = server.url(QStringLiteral("/tag.png"));
    // Both pictures point at the loopback server, so any fetch would raise its request count. The
    // sample also holds raw HTML, a script tag, a web link, a file link and a reference-style
    // image.
    r.changelog = QStringLiteral("- fixed ![shot](%1)\n- <img src=\"%2\"> raw\n- <script>alert(1)</script>\n"
                                 "- [notes](https://example.org/notes) and [local](file:///etc/passwd)\n\n[ref]: %1\n![again][ref]")
                      .arg(picture, tag);
    // Forty extra lines make the content taller than the changelog area, so the height cap and
    // scrolling can be checked.
    for (int i = 0; i < 40; ++i)
        *r.changelog += QStringLiteral("\n- line %1 of a long list").arg(i);
    DialogRoute *route = open(r, false);
    // The 500 ms wait gives any image load time to reach the server before the counts are read.
    QTest::qWait(500);
    EXPECT_EQ(server.count(QStringLiteral("/picture.png")), 0);
    EXPECT_EQ(server.count(QStringLiteral("/tag.png")), 0);
    const QString shownText = textOf(item(route, "newVersionChangelogText"));
    EXPECT_FALSE(shownText.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
    EXPECT_FALSE(shownText.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_TRUE(shownText.contains(QStringLiteral("&lt;script&gt;")));

    auto *area = route->view()->findChild<QQuickItem *>(QStringLiteral("newVersionChangelog"));
    ASSERT_TRUE(area);
    // The area is held to at most 280 units high and scrolls its content.
    EXPECT_LE(area->height(), 280.0);
    EXPECT_GT(area->property("contentHeight").toReal(), area->height());
    shoot(QStringLiteral("new-version-long"));

    QObject *model = route->view()->findChild<QObject *>(QStringLiteral("newVersionModel"));
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "", "tg://resolve?domain=x", "https://example.org/notes"})
        QMetaObject::invokeMethod(model, "openLink", Q_ARG(QString, QString::fromLatin1(link)));
    QTest::qWait(50);
    EXPECT_EQ(launcher->launched, QStringList{"https://example.org/notes"});
    key(Qt::Key_Escape);
    answered(std::move(*shown));
}

TEST(ChangelogText, LinksKeptPicturesAndMarkupGone)
{
    const QString html = changelogHtml(QStringLiteral("**bold** [a](https://a.example) ![p](https://p.example/x.png) "
                                                      "<img src=x onerror=alert(1)> <b>raw</b>"),
                                       QStringLiteral("#112233"));
    // The web link keeps its href and the given colour appears in the output. The image, host
    // included, is removed, and raw tags are escaped to text.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://a.example\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("#112233")));
    EXPECT_FALSE(html.contains(QStringLiteral("p.example")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;raw")));
    for (const char *bad : {"file:///x", "javascript:x", "ftp://h/x", "https://", "mailto:a@b"})
        EXPECT_FALSE(isWebLink(QUrl(QString::fromLatin1(bad)))) << bad;
    EXPECT_TRUE(isWebLink(QUrl(QStringLiteral("HTTP://example.org/a"))));
}
