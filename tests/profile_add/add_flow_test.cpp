/*
 * End-to-end tests of the add-profile sheet, driven through the fixture's window, local HTTP
 * server and container. Each test opens the sheet with a link, with no link or from a deep link,
 * then acts on named items through find, click and the sheet model's invokable methods. It waits
 * on flags the fixture sets (sheetDone, shownToasts, openRoutes) and finally reads the repository
 * to check what was stored. The order inside each test matters: server answers are set before the
 * sheet opens, and toasts are cleared before a check that needs an empty list.
 */
#include "add_flow_fixture.h"
#include "features/app/router/routing_config_notifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>


namespace wendrake {
namespace {

using test::Answer;
using test::run;
using test::waitUntil;
using test::makeZip;
using namespace std::chrono_literals;

class AddFlowTest : public test::AddFlowFixture {
protected:
    // Returns an empty string when no item has that name, so a missing item fails the comparison
    // and does not crash.
    QString text(const QString &name) { return find(name) ? find(name)->property("text").toString() : QString(); }
    // Returns the first list that watchAll emits. The subscription s must stay alive until
    // waitUntil returns; the callback keeps only the first value, so later emissions during the
    // wait are ignored. An error result gives an empty vector.
    std::vector<ProfileEntity> all()
    {
        const auto handle = run(container->future(profileRepositoryProvider));
        std::optional<ProfileResult<ProfileList>> first;
        StreamSubscription s = handle->repository->watchAll().listen([&](ProfileResult<ProfileList> v) {
            if (!first)
                first = std::move(v);
        });
        waitUntil([&] { return first.has_value(); });
        return first && *first ? (*first)->profiles : std::vector<ProfileEntity>{};
    }
};

// The modal is visible before any request reaches /sub, so the download starts after a delay. The
// sheet then closes on its own with a "Profile saved" toast and no route left open.
TEST_F(AddFlowTest, TheSheetsLinkIsAddedAfterAMomentAndTheSheetCloses)
{
    server.answers[QStringLiteral("/sub")] = Answer{200, {}, test::subscriptionBody()};
    const QString url = server.url(QStringLiteral("/sub"));
    openSheet(url);
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileModal")));
    // The count is read right after the modal appears; a request made at the same moment as
    // opening would already show 1.
    EXPECT_EQ(server.count(QStringLiteral("/sub")), 0); // not at once
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
    EXPECT_TRUE(shownToasts.contains(QStringLiteral("Profile saved"))) << shownToasts.join(u'|').toStdString();
    EXPECT_EQ(openRoutes(), 0);
    const std::optional<ProfileEntity> active = activeProfileOnce(true);
    ASSERT_TRUE(active && active->asRemote());
    EXPECT_EQ(active->asRemote()->url, url);
}

// /gone has no answer set, and the dialog shows 404 for it. Two routes are open: the sheet and the
// failure dialog stacked over it.
TEST_F(AddFlowTest, ANotFoundLinkLeavesTheSheetUnderTheFailureDialog)
{
    openSheet(server.url(QStringLiteral("/gone")));
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 2; }, 15s));
    ASSERT_TRUE(waitFor(QStringLiteral("downloadFailureChip")));
    EXPECT_EQ(text(QStringLiteral("downloadFailureChipText")), QStringLiteral("ERROR 404"));
    EXPECT_EQ(text(QStringLiteral("downloadFailureCaption")), QStringLiteral("Failed to add profile"));
    EXPECT_EQ(text(QStringLiteral("downloadFailureTitle")), QStringLiteral("Subscription not found"));
    // The sheet shows its options again beneath it.
    EXPECT_TRUE(find(QStringLiteral("addProfileOptions")));
    EXPECT_FALSE(sheetDone);

    // The details open; Copy puts the whole explanation on the clipboard.
    QQuickItem *details = find(QStringLiteral("downloadFailureDetails"));
    ASSERT_TRUE(details);
    // The details start collapsed at height zero and only grow after the toggle is clicked.
    EXPECT_EQ(details->height(), 0);
    click(find(QStringLiteral("downloadFailureDetailsToggle")));
    EXPECT_TRUE(waitUntil([&] { return details->height() > 10; }, 2s));
    EXPECT_TRUE(text(QStringLiteral("downloadFailureTechnical")).startsWith(QStringLiteral("Error code: 404\n")));
    click(find(QStringLiteral("downloadFailureCopy")));
    EXPECT_TRUE(waitUntil([&] { return shownToasts.contains(QStringLiteral("Copied to clipboard")); }, 2s));
    const QString copied = QGuiApplication::clipboard()->text();
    // The copied text is laid out as caption, title, explanation and then the technical part, each
    // block separated by a blank line.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Failed to add profile\n\nSubscription not found\n\n")))
        << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("\n\nError code: 404\n\nDetails:\n"))) << copied.toStdString();

    click(find(QStringLiteral("downloadFailureOk")));
    // OK closes only the dialog, which leaves the sheet open as the single route; the failed link
    // is never stored.
    EXPECT_TRUE(waitUntil([&] { return openRoutes() == 1; }, 2s));
    EXPECT_TRUE(all().empty());
}

// /slow is set up so that each attempt fails. The retry box then shows the error of attempt 1, and
// "2 of 2" tells that there are two tries in all.
TEST_F(AddFlowTest, ARetriedTimeoutShowsItsAttemptsAndCancelReturnsToTheOptions)
{
    server.answers[QStringLiteral("/slow")] = Answer{200, {}, {}, true};
    openSheet(server.url(QStringLiteral("/slow")));
    ASSERT_TRUE(waitFor(QStringLiteral("profileRetryBox"), 15s));
    EXPECT_EQ(openRoutes(), 1);
    const QString failed = text(QStringLiteral("profileRetryFailed"));
    EXPECT_TRUE(failed.startsWith(QStringLiteral("Attempt 1 didn’t work: "))) << failed.toStdString();
    EXPECT_GT(failed.size(), QStringLiteral("Attempt 1 didn’t work: ").size());
    EXPECT_EQ(text(QStringLiteral("profileRetryNext")), QStringLiteral("Trying again (2 of 2)…"));
    // The retry box as the screen tour's folder keeps it.
    if (const QString shots = qEnvironmentVariable("WENDRAKE_SCREENS_DIR"); !shots.isEmpty())
        window->grabWindow().save(QDir(shots).filePath(QStringLiteral("sheet-loading-retry-light.png")));

    // After Cancel the sheet returns to its options. The wait proves that the cancelled download
    // neither shows a toast nor saves a profile later on.
    click(find(QStringLiteral("profileLoadingCancel")));
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileOptions"), 3s));
    QTest::qWait(1500); // past the download's own limits
    EXPECT_EQ(openRoutes(), 1);
    EXPECT_TRUE(shownToasts.isEmpty()) << shownToasts.join(u'|').toStdString();
    EXPECT_TRUE(all().empty());
}

// Files are imported through the sheet model's importFile method, which is what a file picker
// would call. The test covers an archive, a missing file and a text file holding a link.
TEST_F(AddFlowTest, FilesBecomeProfiles)
{
    openSheet(std::nullopt);
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileOptions")));
    QObject *model = sheetModel();
    ASSERT_TRUE(model);
    QTemporaryDir dir;

    // An archive named in capitals becomes a local profile named after the file.
    const QString zipPath = QDir(dir.path()).filePath(QStringLiteral("Config.ZIP"));
    {
        QFile file(zipPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(makeZip(QStringLiteral("inner.txt"), test::subscriptionBody()));
    }
    // The extension is upper-case here; the profile is still read as an archive and takes the base
    // name "Config".
    QMetaObject::invokeMethod(model, "importFile", Q_ARG(QUrl, QUrl::fromLocalFile(zipPath)));
    ASSERT_TRUE(waitUntil([&] { return shownToasts.contains(QStringLiteral("Profile saved")); }, 15s));
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 3s));
    std::optional<ProfileEntity> active = activeProfileOnce(false);
    ASSERT_TRUE(active && active->asLocal());
    EXPECT_EQ(active->name(), QStringLiteral("Config"));

    // A text file holding one subscription link adds that subscription.
    server.answers[QStringLiteral("/file-sub")] = Answer{200, {}, test::subscriptionBody()};
    const QString textPath = QDir(dir.path()).filePath(QStringLiteral("link.txt"));
    {
        QFile file(textPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A UTF-8 byte-order mark before the link and a trailing newline must not stop the text
        // from being read as one link.
        file.write("\xEF\xBB\xBF" + server.url(QStringLiteral("/file-sub")).toUtf8() + "\n");
    }
    // The first import left "Profile saved" in the list. Clearing it lets the check after the
    // missing-file import prove that no toast was shown.
    shownToasts.clear();
    openSheet(std::nullopt);
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileOptions")));
    // A file gone between pick and read is ignored.
    QMetaObject::invokeMethod(sheetModel(), "importFile",
                              Q_ARG(QUrl, QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("gone.txt")))));
    QTest::qWait(300);
    // A file that has gone away gives no toast and no dialog; only the sheet stays open, as one
    // route.
    EXPECT_TRUE(shownToasts.isEmpty());
    EXPECT_EQ(openRoutes(), 1);
    QMetaObject::invokeMethod(sheetModel(), "importFile", Q_ARG(QUrl, QUrl::fromLocalFile(textPath)));
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
    active = activeProfileOnce(true);
    ASSERT_TRUE(active && active->asRemote());
    EXPECT_EQ(active->asRemote()->url, server.url(QStringLiteral("/file-sub")));
    // There are two profiles: the local one from the archive and the remote one from the text
    // file.
    EXPECT_EQ(all().size(), 2u);
}

TEST_F(AddFlowTest, TheOptionsPageHoldsThreeTilesAndTheHelpChipAtItsOwnHeight)
{
    openSheet(std::nullopt);
    QQuickItem *modal = waitFor(QStringLiteral("addProfileModal"));
    ASSERT_TRUE(modal);
    for (const char *name : {"add_from_clipboard_button", "add_from_file_button", "add_manually_button", "help"})
        EXPECT_TRUE(find(QString::fromLatin1(name))) << name;
    QTest::qWait(300);
    const double w = modal->width();
    // The expected height is the tile width, (w - 64) / 3, plus 84, capped at the window height.
    // For w = 400 and a window height of 800 this gives 112 + 84 = 196.
    const double expected = std::min(1.0, ((w - 64) / 3 + 84) / window->height()) * window->height();
    EXPECT_NEAR(modal->height(), expected, 1.0);

    // The manual form checks on submit only, and sends nothing while a check fails.
    click(find(QStringLiteral("add_manually_button")));
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileManual")));
    QQuickItem *url = find(QStringLiteral("addProfileManualUrl"));
    ASSERT_TRUE(url);
    // This URL fails the check because of its scheme, and the name is still empty, so both errors
    // appear on the same submit.
    url->setProperty("text", QStringLiteral("vless://00000000-0000-4000-8000-000000000000@10.0.0.1:443#a"));
    click(find(QStringLiteral("addProfileManualAdd")));
    EXPECT_EQ(text(QStringLiteral("addProfileManualNameError")), QStringLiteral("Name is required"));
    EXPECT_EQ(text(QStringLiteral("addProfileManualUrlError")), QStringLiteral("Invalid URL"));
    EXPECT_EQ(text(QStringLiteral("addProfileManualInterval")), QStringLiteral("Auto"));
    // The notifier is not loading, so no request was started while the checks failed.
    EXPECT_FALSE(container->read(addProfileNotifierProvider)->loading());

    // A valid form is sent with its name and interval.
    server.answers[QStringLiteral("/manual")] = Answer{200, {}, test::subscriptionBody()};
    // The padding is trimmed before sending, so the stored name is "Office".
    find(QStringLiteral("addProfileManualName"))->setProperty("text", QStringLiteral("  Office  "));
    url->setProperty("text", server.url(QStringLiteral("/manual")));
    // A slider value of 25 hours is shown as "1 day 1 hour" and stored as updateInterval 25.
    find(QStringLiteral("addProfileManualSlider"))->setProperty("value", 25);
    EXPECT_EQ(text(QStringLiteral("addProfileManualInterval")), QStringLiteral("1 day 1 hour"));
    click(find(QStringLiteral("addProfileManualAdd")));
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
    const std::optional<ProfileEntity> active = activeProfileOnce(true);
    ASSERT_TRUE(active && active->asRemote());
    EXPECT_EQ(active->name(), QStringLiteral("Office"));
    ASSERT_TRUE(active->userOverride());
    EXPECT_EQ(active->userOverride()->updateInterval, 25);
}

// The confirmation names the host taken from the link. Cancel closes everything without a single
// request to /deep. Only a second opening that is confirmed adds the profile.
TEST_F(AddFlowTest, ADeepLinkIsAddedOnlyAfterTheUserConfirmedIt)
{
    server.answers[QStringLiteral("/deep")] = Answer{200, {}, test::subscriptionBody()};
    const QString link = QStringLiteral("quorvel://import/") + server.url(QStringLiteral("/deep"));
    openSheet(link, true);
    QQuickItem *message = waitFor(QStringLiteral("confirmationMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(),
              QStringLiteral("An external link from “127.0.0.1” wants to add a new profile. Import it?"));
    click(find(QStringLiteral("confirmationCancel")));
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 3s));
    EXPECT_EQ(openRoutes(), 0);
    EXPECT_EQ(server.count(QStringLiteral("/deep")), 0);

    openSheet(link, true);
    ASSERT_TRUE(waitFor(QStringLiteral("confirmationPositive")));
    click(find(QStringLiteral("confirmationPositive")));
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
    const std::optional<ProfileEntity> active = activeProfileOnce(true);
    ASSERT_TRUE(active && active->asRemote());
    EXPECT_EQ(active->asRemote()->url, server.url(QStringLiteral("/deep")));
}

TEST_F(AddFlowTest, ALinkThatArrivesBeforeTheWindowWaitsForIt)
{
    const QString link = QStringLiteral("quorvel://import/") + server.url(QStringLiteral("/early"));
    // With the navigation key detached there is no window to show the confirmation in, so the
    // handler must hold the link.
    rootNavKey().detach();
    container->read(importLinkHandlerProvider)(link);
    // turn lets pending events run, so an early offer would appear now and make the null check
    // fail.
    turn();
    EXPECT_EQ(find(QStringLiteral("confirmationMessage")), nullptr);
    // Attaching the window again must bring up the confirmation for the held link without calling
    // the handler a second time.
    rootNavKey().attach(window, &engine);
    QQuickItem *message = waitFor(QStringLiteral("confirmationMessage"));
    ASSERT_TRUE(message) << "the held link is offered once the window is there";
    EXPECT_TRUE(message->property("text").toString().contains(QStringLiteral("127.0.0.1")));
    click(find(QStringLiteral("confirmationCancel")));
    EXPECT_TRUE(waitUntil([&] { return openRoutes() == 0; }, 3s));
}

TEST(DeepLinkHost, NamesTheLinksHostElseTheWholeText)
{
    const std::pair<const char *, const char *> table[] = {
        {"https://sub.example.com/api?token=1", "sub.example.com"},
        {"quorvel://import/https://panel.example.org/s/abc#Work", "panel.example.org"},
        {"sing-box://import-remote-profile?url=https%3A%2F%2Fh.example.net%2Fs#n", "h.example.net"},
        {"wendrake://import", "import"},
        {"quorvel:///", "quorvel:///"},
        {"clash://install-config", "install-config"},
        {"not a link at all", "not a link at all"},
    };
    for (const auto &[link, host] : table)
        EXPECT_EQ(deepLinkHost(QString::fromUtf8(link)), QString::fromUtf8(host)) << link;
}

} // namespace
} // namespace wendrake
