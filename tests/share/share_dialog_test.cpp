// The share dialog over the stand-in engine: the profile's full configuration as the core builds
// it, with our own inbounds, reaches the clipboard, the file and the QR code without their accounts.
#include "connection_fixture.h"

#include "../profiles_page/dialog_window.h"
#include "core/dialog/dialog_notifier.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/common/qr_code_dialog/share_config.h"
#include "features/common/qr_code_dialog/share_profile_model.h"
#include "features/profile/overview/profiles_notifier.h"
#include "features/profile/overview/profiles_page_model.h"

#include <QClipboard>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

// Runs the share dialog inside a connection fixture. SetUp starts the container, attaches the
// toast controller, records every toast message shown, and creates a DialogWindow that hosts
// dialogs requested through the DialogNotifier. openProxy gives the proxy variant a loader
// coroutine with a fixed result and waits until its ShareProfileModel leaves loading. The tests
// then check that kPassword never reaches the model's config, the clipboard, a saved file or the
// QR text. They also cover a failed load hiding the config actions, the clipboard limit turning
// Copy into a note, and a failed save leaving no file.
const QString kPassword = u"Lan-s3cret-9"_qs;

// Wraps an already known value in a coroutine task, so a loader can return fixed text or an error.
QCoro::Task<std::expected<QString, QString>> give(std::expected<QString, QString> value)
{
    co_return value;
}

class ShareDialogTest : public test::ConnectionFixture {
protected:
    void SetUp() override
    {
        start();
        toasts = container->read(inAppNotificationControllerProvider);
        toasts->setHostAttached(true);
        // Only toasts that are showing when the change fires are recorded. Messages accumulate for
        // the whole test so a later waitUntil can look for one.
        toastWatch = QObject::connect(toasts.get(), &InAppNotificationController::toastChanged, toasts.get(), [this] {
            if (toasts->showing())
                shownToasts << toasts->message();
        });
        window = std::make_unique<test::DialogWindow>();
        dialogs = container->read(dialogNotifierProvider);
    }
    void TearDown() override
    {
        // Disconnecting first keeps closing and teardown from adding entries. Then any open dialog
        // is closed, and the window, notifier and controller are released before the fixture tears
        // down the container they were read from.
        QObject::disconnect(toastWatch);
        if (QObject *view = window->topView())
            QMetaObject::invokeMethod(view, "close");
        window.reset();
        dialogs.reset();
        toasts.reset();
        ConnectionFixture::TearDown();
    }

    ShareProfileModel *model() const
    {
        QObject *view = window->topView();
        // The model is reached through the top view's shareModel property, so this returns null
        // while no dialog is open.
        return view ? view->property("shareModel").value<ShareProfileModel *>() : nullptr;
    }
    // Opens the proxy variant with a loader that gives `value`; waits until it settled.
    ShareProfileModel *openProxy(std::expected<QString, QString> value)
    {
        // The lambda holds its own copy of value, so every call of the loader yields the same
        // result.
        DeferredText::Load loader = [value] { return give(value); };
        launchDetached(dialogs->showShareProxy(u"proxy"_qs, std::nullopt, std::nullopt, loader));
        // The wait accepts any settled status, loaded or failed.
        EXPECT_TRUE(waitUntil([&] { return model() && model()->status() != u"loading"_qs; }));
        // The extra 250 ms lets QML items that depend on the status, such as configQr, appear
        // before tests look them up.
        QTest::qWait(250);
        return model();
    }

    std::shared_ptr<InAppNotificationController> toasts;
    QStringList shownToasts;
    QMetaObject::Connection toastWatch;
    std::unique_ptr<test::DialogWindow> window;
    std::shared_ptr<DialogNotifier> dialogs;
};

TEST_F(ShareDialogTest, OurProxyAccountsNeverLeaveWithTheProfilesConfiguration)
{
    // Shared with the LAN and the local proxy behind a password: the core's inbounds carry it.
    run(container->read(ConfigOptions::lanSharingPassword)->update(kPassword));
    run(container->read(ConfigOptions::localProxyAuth)->update(true));
    run(container->read(ConfigOptions::allowConnectionFromLan)->update(true));
    const ProfileEntity profile = addProfile(1);
    const auto connection = container->read(connectionNotifierProvider);
    // The connection state must be loaded and no longer loading before the toggle.
    ASSERT_TRUE(waitUntil([&] { return connection->state().value() && !connection->state().isLoading(); }));
    connection->toggleConnection();
    ASSERT_TRUE(waitUntil([&] { return connection->isRunning(); }));

    // Generating the config directly proves the raw text carries kPassword and outbounds. This is
    // the precondition that makes the dialog's missing password meaningful.
    const auto raw = run(container->read(profilesNotifierProvider)->generateConfig(profile));
    ASSERT_TRUE(raw) << raw.error().toString().toStdString();
    ASSERT_TRUE(raw->contains(kPassword)) << "the stand-in builds the inbounds with their users";
    ASSERT_TRUE(raw->contains(u"\"outbounds\""_qs));

    ProfilesPageModel page;
    page.setContainer(container.get());
    ASSERT_TRUE(waitUntil([&] { return page.profiles()->count() == 1; }));
    // page.share opens the dialog for the profile's id, and its model is then found through the
    // window's top view.
    page.share(profile.id());
    ASSERT_TRUE(waitUntil([&] { return model() && model()->status() == u"loaded"_qs; }));
    QTest::qWait(250);
    ShareProfileModel *share = model();
    // The outbounds are present and the password is not, so only the inbound accounts were
    // removed.
    EXPECT_FALSE(share->config().contains(kPassword));
    EXPECT_TRUE(share->config().contains(u"\"outbounds\""_qs));
    EXPECT_FALSE(window->item("linkTile")) << "a local profile has no link";
    EXPECT_TRUE(window->item("configActions"));
    EXPECT_EQ(share->fileName(), u"profile 1.json"_qs);

    window->click(window->item("copyConfig"));
    // The button's tip turning to Copied marks the copy as done before the clipboard is read.
    ASSERT_TRUE(waitUntil([&] { return window->item("copyConfig")->property("tip") == u"Copied"_qs; }));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, share->config());
    EXPECT_FALSE(copied.contains(kPassword));

    QTemporaryDir out;
    const QString file = out.filePath(share->fileName());
    // saveTo reports true and writes the same config text as UTF-8 bytes. The success toast is
    // checked afterwards.
    ASSERT_TRUE(share->saveTo(QUrl::fromLocalFile(file)));
    const QByteArray saved = test::readFile(file);
    EXPECT_EQ(saved, share->config().toUtf8());
    EXPECT_FALSE(saved.contains(kPassword.toUtf8()));
    EXPECT_TRUE(waitUntil([&] { return shownToasts.contains(u"JSON file created"_qs); }));
}

TEST_F(ShareDialogTest, TheProxyQrCodeCarriesNoInboundAccount)
{
    const QString config = QStringLiteral(R"({"inbounds": [{"type": "mixed", "users": [{"username": "quorvel", "password": "%1"}]}],
        "outbounds": [{"type": "vless", "tag": "de", "server": "203.0.113.7", "server_port": 443}]})")
                               .arg(kPassword);
    // The loader returns a config whose mixed inbound has a user. configQr must still be
    // non-empty, so the account was removed rather than the whole code refused.
    ShareProfileModel *share = openProxy(config);
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->configQr().isEmpty());
    EXPECT_FALSE(share->configQr().contains(kPassword));
    EXPECT_TRUE(window->item("configQr"));
    EXPECT_TRUE(window->item("configSize"));
}

TEST_F(ShareDialogTest, AFailingLoaderLeavesTheRestOfTheDialog)
{
    // A loader error gives status failed. Only the failure item shows, and saveTo returns false.
    ShareProfileModel *share = openProxy(std::unexpected(u"no core"_qs));
    ASSERT_TRUE(share);
    EXPECT_EQ(share->status(), u"failed"_qs);
    EXPECT_TRUE(window->item("configFailed"));
    EXPECT_FALSE(window->item("configActions"));
    EXPECT_FALSE(window->item("configQr"));
    EXPECT_FALSE(share->saveTo(QUrl::fromLocalFile(QDir(dirPath()).filePath(u"x.json"_qs))));
}

TEST_F(ShareDialogTest, ClipboardLimitAndTheTooLargeNote)
{
    const QString filler = u"{\"outbounds\": \""_qs;
    // Builds JSON of exactly length characters. The filler is 15 characters and the closing quote
    // and brace are 2, so the a's fill the rest.
    const auto sized = [&](qsizetype length) { return filler + QString(length - filler.size() - 2, u'a') + u"\"}"_qs; };

    // At exactly kMaxClipboardConfigLength copying is still allowed, so the limit is inclusive.
    // The text is far too long for a QR code.
    ShareProfileModel *share = openProxy(sized(kMaxClipboardConfigLength));
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->canCopy());
    EXPECT_FALSE(window->item("tooLargeNote"));
    EXPECT_TRUE(window->item("copyConfig"));
    EXPECT_FALSE(window->item("configQr")) << "far beyond the QR code's limit";
    // Closing and waiting lets the second openProxy find a fresh model through the top view.
    QMetaObject::invokeMethod(window->topView(), "close");
    QTest::qWait(300);

    // 20 MB: no copy, the note, and Save still writes it whole.
    share = openProxy(sized(20 * 1024 * 1024));
    ASSERT_TRUE(share);
    // Above the limit the copy button gives way to the note, and sizeText reports 20971520 bytes
    // as 20.0 MB.
    EXPECT_FALSE(share->canCopy());
    EXPECT_TRUE(window->item("tooLargeNote"));
    EXPECT_FALSE(window->item("copyConfig"));
    EXPECT_EQ(share->sizeText(), u"20.0 MB"_qs);
    QTemporaryDir out;
    ASSERT_TRUE(share->saveTo(QUrl::fromLocalFile(out.filePath(u"big.json"_qs))));
    // The saved file is all 20971520 bytes, so the size limit only affects copying.
    EXPECT_EQ(QFileInfo(out.filePath(u"big.json"_qs)).size(), 20 * 1024 * 1024);
}

TEST_F(ShareDialogTest, ASaveThatCannotBeWrittenLeavesNoFile)
{
    ShareProfileModel *share = openProxy(u"{\"outbounds\": []}"_qs);
    ASSERT_TRUE(share);
    QTemporaryDir out;
    // A file where the folder should be: nothing can be written there, not even by root.
    const QString blocker = out.filePath(u"blocker"_qs);
    test::writeFile(blocker, "x");
    const QString target = blocker + u"/profile.json"_qs;
    EXPECT_FALSE(share->saveTo(QUrl::fromLocalFile(target)));
    EXPECT_FALSE(QFile::exists(target));
    // Listing hidden files as well shows that no temporary file was left beside the target either.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"blocker"_qs})
        << "no half-written file";
    // The failure surfaces as a toast.
    EXPECT_TRUE(waitUntil([&] { return shownToasts.contains(u"Failed to create file"_qs); }));
}

} // namespace
} // namespace wendrake
