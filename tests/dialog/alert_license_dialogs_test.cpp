// The error alert with its copy button, and the consent to an outside hop's terms.
#include "core/dialog/alert_dialog_logic.h"
#include "core/dialog/chain_license_logic.h"
#include "core/notification/in_app_notification_provider.h"
#include "dialog_fixture.h"
#include "support/recording_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Reads the in-app notification controller from the fixture's container and marks its host
// attached before any dialog opens. The copy test checks this controller for the confirmation
// toast.
class AlertDialogs : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        toasts = container.read(inAppNotificationControllerProvider);
        toasts->setHostAttached(true);
    }
    std::shared_ptr<InAppNotificationController> toasts;
};

// Sends every link opening to a RecordingLauncher, so tests read the launched addresses instead of
// opening anything. TearDown removes it before the fixture's own teardown, the reverse of SetUp.
class LicenseDialogs : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        UriUtils::setLauncher(launcher);
    }
    void TearDown() override
    {
        UriUtils::setLauncher(nullptr);
        DialogFixture::TearDown();
    }

    // The rich text of the consent body, with the href and style markup that the focus checks
    // search.
    QString text(DialogRoute *route) { return item(route, "chainLicenseText")->property("text").toString(); }

    // A scene point over the link piece `tap` of the consent text.
    std::optional<QPointF> linkPoint(DialogRoute *route, const QString &tap)
    {
        // Scans the body on a 4-pixel grid, starting 2 pixels in, and asks its QML linkAt about
        // each point. The first point on the wanted link is mapped to scene coordinates for
        // clickAt. A body of zero size, or one without that link, gives nullopt.
        QQuickItem *body = item(route, "chainLicenseText");
        for (qreal y = 2; y < body->height(); y += 4) {
            for (qreal x = 2; x < body->width(); x += 4) {
                QString link;
                QMetaObject::invokeMethod(body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
                if (link == tap)
                    return body->mapToScene(QPointF(x, y));
            }
        }
        return std::nullopt;
    }

    // Builds the key event by hand so its autoRepeat flag can be chosen, and sends it straight to
    // the window.
    void sendKey(QEvent::Type type, Qt::Key key, bool autoRepeat)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(window, &event);
    }

    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

// fromErr keeps the type as the title only when a detail exists; without one, the type becomes the
// message and there is no title. clipboardText joins title and message with a blank line, as in
// "Connection failed\n\ntimeout", or gives the message alone.
TEST(CustomAlertLogic, TitledOnlyWithADetailAndCopiedWithIt)
{
    const CustomAlert titled = CustomAlert::fromErr({QStringLiteral("Connection failed"), QStringLiteral("timeout")});
    EXPECT_EQ(titled, (CustomAlert{QStringLiteral("Connection failed"), QStringLiteral("timeout")}));
    EXPECT_EQ(titled.clipboardText(), QStringLiteral("Connection failed\n\ntimeout"));
    const CustomAlert bare = CustomAlert::fromErr({QStringLiteral("Connection failed"), std::nullopt});
    EXPECT_EQ(bare, (CustomAlert{std::nullopt, QStringLiteral("Connection failed")}));
    EXPECT_EQ(bare.clipboardText(), QStringLiteral("Connection failed"));
}

TEST(CustomAlertLogic, RightToLeftWhenTheFirstDirectionalLetterIsOfSuchAScript)
{
    struct Case {
        QString text;
        bool rtl;
    };
    // Leading spaces, digits and punctuation are passed over, and the first letter with a
    // direction decides. Text with no such letter, including the empty string, counts as
    // left-to-right.
    const Case cases[] = {
        {QStringLiteral("خطا در اتصال"), true},                 // Persian
        {QStringLiteral("فشل الاتصال"), true},                  // Arabic
        {QStringLiteral("החיבור נכשל"), true},                  // Hebrew
        {QStringLiteral("  404: لم يتم العثور"), true},         // digits and signs have no direction
        {QStringLiteral("Error: خطا در اتصال"), false},         // starts with a Latin word
        {QStringLiteral("Connection refused"), false},
        {QStringLiteral("12345 !?"), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(startsRightToLeft(c.text), c.rtl);
    }
}

TEST_F(AlertDialogs, WithADetailTheTypeIsTheTitleAndCopyTakesBoth)
{
    // With a detail, the type heads the dialog and the detail is the body, selectable and
    // left-aligned.
    auto alert = dialogs->showCustomAlertFromErr({QStringLiteral("Connection failed"), QStringLiteral("dial tcp: i/o timeout")});
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(item(route, "dialogTitle")->property("text").toString(), QStringLiteral("Connection failed"));
    QQuickItem *body = item(route, "customAlertMessage");
    EXPECT_EQ(body->property("text").toString(), QStringLiteral("dial tcp: i/o timeout"));
    EXPECT_TRUE(body->property("selectByMouse").toBool());
    EXPECT_EQ(body->property("horizontalAlignment").toInt(), Qt::AlignLeft);
    EXPECT_EQ(item(route, "customAlertCopy")->property("text").toString(), QStringLiteral("Copy to clipboard"));
    // Seeding the clipboard first proves that the copy replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    click(route, "customAlertCopy");
    EXPECT_EQ(clipboardText(), QStringLiteral("Connection failed\n\ndial tcp: i/o timeout"));
    EXPECT_TRUE(toasts->showing());
    EXPECT_EQ(toasts->message(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(toasts->kind(), InAppNotificationController::NotificationType::success);
    // Copying leaves the dialog open; OK closes it.
    EXPECT_FALSE(route->isCompleted());
    shoot(QStringLiteral("custom_alert_light"));
    click(route, "customAlertOk");
    answered(std::move(alert));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(AlertDialogs, WithoutADetailThereIsNoTitleAndTheTypeIsTheMessage)
{
    // Dark theme and a right-to-left type with no detail: the body is right-aligned and the title
    // is both empty and hidden.
    setDark(true);
    const QString type = QStringLiteral("خطا در اتصال به سرور");
    auto alert = dialogs->showCustomAlertFromErr({type, std::nullopt});
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->view()->property("title").toString().isEmpty());
    // The title item exists although it is hidden, so it is found with findChild on the view.
    auto *title = route->view()->findChild<QQuickItem *>(QStringLiteral("dialogTitle"));
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isVisible());
    QQuickItem *body = item(route, "customAlertMessage");
    EXPECT_EQ(body->property("text").toString(), type);
    EXPECT_EQ(body->property("horizontalAlignment").toInt(), Qt::AlignRight);
    click(route, "customAlertCopy");
    EXPECT_EQ(clipboardText(), type);
    shoot(QStringLiteral("custom_alert_rtl_dark"));
    // Escape closes it too.
    key(Qt::Key_Escape);
    answered(std::move(alert));
}

TEST(AlertWithoutWindow, EndsAtOnce)
{
    // With the navigation root detached nothing can be shown, so every call completes at once, and
    // both license questions answer false.
    rootNavKey().detach();
    // A container of the test's own, since this test has no fixture.
    ProviderContainer container;
    auto dialogs = container.read(dialogNotifierProvider);
    answered(dialogs->showCustomAlertFromErr({QStringLiteral("x"), std::nullopt}));
    EXPECT_FALSE(answered(dialogs->showWarpLicense()));
    EXPECT_FALSE(answered(dialogs->showPsiphonLicense()));
    answered(dialogs->showLocalProxy());
}

TEST(ChainLicenseLogic, EachServiceLinksItsOwnDocuments)
{
    EXPECT_EQ(chainLicenseService(QStringLiteral("warp")), ChainMode::warp);
    // Anything but WARP is Psiphon.
    EXPECT_EQ(chainLicenseService(QStringLiteral("profile")), ChainMode::psiphon);
    struct Case {
        ChainMode service;
        const char *tap;
        const char *key;
    };
    // Each tap word becomes a key with the service name in front, and each key has an https
    // address.
    const Case cases[] = {
        {ChainMode::warp, "tos", "warp-terms-of-service"},
        {ChainMode::warp, "privacy", "warp-privacy-policy"},
        {ChainMode::psiphon, "tos", "psiphon-terms-of-service"},
        {ChainMode::psiphon, "privacy", "psiphon-privacy-policy"},
    };
    QSet<QString> addresses;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = chainLicenseLinkKey(c.service, QString::fromLatin1(c.tap));
        EXPECT_EQ(key, QLatin1String(c.key));
        const std::optional<QUrl> address = chainLicenseAddress(c.service, key);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->scheme(), QStringLiteral("https"));
        addresses.insert(address->toString());
    }
    // Four distinct addresses, so no two documents share one.
    EXPECT_EQ(addresses.size(), 4);
    // The other service's keys are not in a table.
    EXPECT_EQ(chainLicenseAddress(ChainMode::warp, QStringLiteral("psiphon-privacy-policy")), std::nullopt);
    // A tap word outside the two links gives an empty key.
    EXPECT_EQ(chainLicenseLinkKey(ChainMode::warp, QStringLiteral("other")), QString());
}

TEST_F(LicenseDialogs, AgreeIsTrueDeclineAndEscapeAreFalse)
{
    struct Case {
        bool warp;
        const char *button; // none: Escape
        bool answer;
    };
    const Case cases[] = {
        {true, "chainLicenseAgree", true},
        {true, "chainLicenseDecline", false},
        {false, "chainLicenseAgree", true},
        {false, nullptr, false},
    };
    // Each round opens and answers its own dialog.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button ? c.button : "escape");
        auto answer = c.warp ? dialogs->showWarpLicense() : dialogs->showPsiphonLicense();
        DialogRoute *route = openedTop(1);
        ASSERT_TRUE(route);
        EXPECT_EQ(item(route, "dialogTitle")->property("text").toString(),
                  c.warp ? QStringLiteral("Cloudflare WARP consent") : QStringLiteral("Psiphon license agreement"));
        if (c.button)
            click(route, c.button);
        else
            key(Qt::Key_Escape);
        EXPECT_EQ(answered(std::move(answer)), c.answer);
    }
}

TEST_F(LicenseDialogs, TabVisitsTheLinksFirstAndColoursTheFocusedOne)
{
    auto answer = dialogs->showWarpLicense();
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    // The styles differ only in colour. The colour in tosGreen and privacyGreen marks the link
    // whose stop has focus, and the one in tosBlue and privacyBlue marks the others.
    const QString tosBlue = QStringLiteral("href=\"tos\" style=\"color:#2196F3; text-decoration:none\"");
    const QString tosGreen = QStringLiteral("href=\"tos\" style=\"color:#4CAF50; text-decoration:none\"");
    const QString privacyBlue = QStringLiteral("href=\"privacy\" style=\"color:#2196F3; text-decoration:none\"");
    const QString privacyGreen = QStringLiteral("href=\"privacy\" style=\"color:#4CAF50; text-decoration:none\"");
    // Before any Tab, both links have the unfocused colour.
    EXPECT_TRUE(text(route).contains(tosBlue) && text(route).contains(privacyBlue));
    EXPECT_TRUE(text(route).startsWith(QStringLiteral("Cloudflare WARP is a free WireGuard VPN provider.")));
    // Tab visits the terms stop, the privacy stop, Decline, then Agree. Once focus leaves the
    // stops, both links return to the unfocused colour.
    key(Qt::Key_Tab);
    EXPECT_TRUE(item(route, "chainLicenseTermsStop")->hasActiveFocus());
    EXPECT_TRUE(text(route).contains(tosGreen) && text(route).contains(privacyBlue));
    shoot(QStringLiteral("warp_license_light"));
    key(Qt::Key_Tab);
    EXPECT_TRUE(item(route, "chainLicensePrivacyStop")->hasActiveFocus());
    EXPECT_TRUE(text(route).contains(tosBlue) && text(route).contains(privacyGreen));
    key(Qt::Key_Tab);
    EXPECT_TRUE(item(route, "chainLicenseDecline")->hasActiveFocus());
    EXPECT_TRUE(text(route).contains(tosBlue) && text(route).contains(privacyBlue));
    key(Qt::Key_Tab);
    EXPECT_TRUE(item(route, "chainLicenseAgree")->hasActiveFocus());
    // Space on Agree answers true, and moving focus across the stops opened no link.
    key(Qt::Key_Space);
    EXPECT_TRUE(answered(std::move(answer)));
    EXPECT_TRUE(launcher->launched.isEmpty());
}

TEST_F(LicenseDialogs, KeysOnAStopOpenItsDocumentButNotRepeatsOrReleases)
{
    setDark(true);
    auto answer = dialogs->showPsiphonLicense();
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    // Psiphon's links are bold and underlined.
    EXPECT_TRUE(text(route).contains(
        QStringLiteral("href=\"tos\" style=\"color:#2196F3; font-weight:bold; text-decoration:underline\"")));
    // Two Tabs reach the privacy stop.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_TRUE(item(route, "chainLicensePrivacyStop")->hasActiveFocus());
    shoot(QStringLiteral("psiphon_license_dark"));
    // Space on a stop opens its document; the launch is waited for, not expected at once.
    key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->launched.size() == 1; }, 2000));
    EXPECT_EQ(launcher->launched.last(),
              chainLicenseAddress(ChainMode::psiphon, QStringLiteral("psiphon-privacy-policy"))->toString());
    // Backtab returns to the terms stop, where Return opens the terms.
    key(Qt::Key_Backtab);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->launched.size() == 2; }, 2000));
    EXPECT_EQ(launcher->launched.last(),
              chainLicenseAddress(ChainMode::psiphon, QStringLiteral("psiphon-terms-of-service"))->toString());
    // An auto-repeated press and a bare release must open nothing more and must leave the dialog
    // open.
    sendKey(QEvent::KeyPress, Qt::Key_Space, true);
    sendKey(QEvent::KeyRelease, Qt::Key_Space, false);
    QTest::qWait(50);
    EXPECT_EQ(launcher->launched.size(), 2);
    EXPECT_FALSE(route->isCompleted());
    // Escape goes past the stop to the dialog.
    key(Qt::Key_Escape);
    EXPECT_FALSE(answered(std::move(answer)));
}

TEST_F(LicenseDialogs, ATapOnALinkOpensItAndTheDialogStays)
{
    auto answer = dialogs->showWarpLicense();
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    // The point comes from scanning the rendered text, so the tap lands where the terms link is
    // actually drawn.
    const std::optional<QPointF> terms = linkPoint(route, QStringLiteral("tos"));
    ASSERT_TRUE(terms);
    clickAt(*terms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->launched.size() == 1; }, 2000));
    EXPECT_EQ(launcher->launched.last(),
              chainLicenseAddress(ChainMode::warp, QStringLiteral("warp-terms-of-service"))->toString());
    // Opening a link leaves the dialog open, and Agree still answers true afterwards.
    EXPECT_FALSE(route->isCompleted());
    click(route, "chainLicenseAgree");
    EXPECT_TRUE(answered(std::move(answer)));
}
