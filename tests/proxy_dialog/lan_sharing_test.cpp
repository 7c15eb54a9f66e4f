// The proxy dialog's two views over the stand-in engine, whose answer to the LAN address question
// each test chooses: found, none, no answer, and answers that are no usable address.
#include "connection_fixture.h"

#include "../profiles_page/dialog_window.h"
#include "core/dialog/dialog_notifier.h"
#include "features/common/qr_code_dialog/lan_address.h"
#include "features/common/qr_code_dialog/lan_sharing_model.h"
#include "features/common/qr_code_dialog/proxy_links.h"
#include "support/qr_decode.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

class LanSharingTest : public test::ConnectionFixture {
protected:
    // `answer` is what the stand-in core reports as the LAN address ("none", "hang" or a text).
    void startWith(const QString &answer, std::chrono::milliseconds limit = 400ms)
    {
        engineEnvironment.insert(QStringLiteral("DEVCORE_LAN_IP"), answer);
        extraOverrides.push_back(lanAddressLookupLimitProvider.overrideWithValue(limit));
        start();
        window = std::make_unique<test::DialogWindow>();
        dialogs = container->read(dialogNotifierProvider);
    }
    void TearDown() override
    {
        if (QObject *view = window ? window->topView() : nullptr)
            QMetaObject::invokeMethod(view, "close");
        window.reset();
        dialogs.reset();
        ConnectionFixture::TearDown();
    }

    template <typename P, typename V> void store(const P &option, V value)
    {
        run(container->read(option)->update(std::move(value)));
    }
    QString password() { return container->read(ConfigOptions::lanSharingPassword)->state(); }
    bool sharing() { return container->read(ConfigOptions::allowConnectionFromLan)->state(); }

    LanSharingModel *lan() const
    {
        QObject *view = window->topView();
        return view ? view->findChild<LanSharingModel *>(QStringLiteral("lanSharingModel")) : nullptr;
    }
    // Clicks land where the controls are only once the dialog's opening transition has ended.
    void waitOpened()
    {
        EXPECT_TRUE(waitUntil([&] {
            QObject *view = window->topView();
            return view && view->property("opened").toBool();
        }));
    }
    // Opens the dialog on other devices and waits for the lookup to end.
    LanSharingModel *openLan()
    {
        launchDetached(dialogs->showLanSharingQr());
        EXPECT_TRUE(waitUntil([&] { return lan() && !lan()->searching(); }));
        waitOpened();
        return lan();
    }
    QString valueOf(const char *tile) const
    {
        QQuickItem *t = window->item(tile);
        QQuickItem *value = t ? t->findChild<QQuickItem *>(QStringLiteral("tileValue")) : nullptr;
        return value ? value->property("text").toString() : QString();
    }
    // What a camera reads from the QR code as drawn. If nothing reads, the failure says what the
    // window showed there and keeps the picture.
    QStringList scanQr()
    {
        // The code fades in with the content: read it once it has settled.
        QStringList read;
        QImage shot;
        QRect area;
        const bool found = waitUntil([&] {
            QQuickItem *code = window->item("lanQrCode");
            if (!code)
                return false;
            shot = window->window()->grabWindow();
            area = code->mapRectToScene(QRectF(0, 0, code->width(), code->height())).toRect().adjusted(-8, -8, 8, 8);
            read = test::decode(shot.copy(area));
            return !read.isEmpty();
        }, std::chrono::seconds(10));
        if (!found) {
            const QString saved = QDir::temp().filePath(QStringLiteral("lan-qr-unread.png"));
            shot.save(saved);
            QObject *view = window->topView();
            ADD_FAILURE() << "no code read; top view " << (view ? qPrintable(view->objectName()) : "none") << ", code "
                          << (window->item("lanQrCode") ? "shown" : "not shown") << " at " << area.x() << ',' << area.y()
                          << ' ' << area.width() << 'x' << area.height() << " in " << shot.width() << 'x' << shot.height()
                          << ", content opacity " << (window->item("lanSharingContent") ? window->item("lanSharingContent")->opacity() : -1)
                          << ", picture " << qPrintable(saved);
        }
        return read;
    }

    std::unique_ptr<test::DialogWindow> window;
    std::shared_ptr<DialogNotifier> dialogs;
};

TEST(LanLinks, PasswordsAreEncodedInBothLinks)
{
    const struct {
        const char *password;
        const char *full;
        const char *telegram;
    } cases[] = {
        {"", "socks://192.168.1.5:12338#LAN only", "tg://socks?server=192.168.1.5&port=12338"},
        {"a@b:c", "socks://quorvel:a%40b%3Ac@192.168.1.5:12338#LAN only",
         "tg://socks?server=192.168.1.5&port=12338&user=quorvel&pass=a%40b%3Ac"},
        {"%&=+#", "socks://quorvel:%25%26%3D%2B%23@192.168.1.5:12338#LAN only",
         "tg://socks?server=192.168.1.5&port=12338&user=quorvel&pass=%25%26%3D%2B%23"},
    };
    for (const auto &c : cases) {
        const QString pw = QString::fromLatin1(c.password);
        EXPECT_EQ(lanProxyFullLink(QStringLiteral("192.168.1.5"), 12338, pw), QLatin1String(c.full)) << c.password;
        EXPECT_EQ(telegramProxyLink(QStringLiteral("192.168.1.5"), 12338, pw), QLatin1String(c.telegram)) << c.password;
        EXPECT_EQ(lanProxyQrPayload(QStringLiteral("192.168.1.5"), 12338, pw),
                  QStringLiteral("#profile-title: LAN only\n") + QLatin1String(c.full));
    }
    EXPECT_EQ(lanProxyFullLink(QStringLiteral("fd00::7"), 2000, std::nullopt), QStringLiteral("socks://[fd00::7]:2000#LAN only"));
}

TEST(LanAddress, OnlyAReachableAddressCounts)
{
    const struct {
        const char *answer;
        const char *read; // empty: none
    } cases[] = {
        {"192.168.1.23", "192.168.1.23"}, {" 10.0.0.7 ", "10.0.0.7"}, {"fd12::1", "fd12::1"}, {"::1", "::1"},
        {"127.0.0.1", "127.0.0.1"},       {"0.0.0.0", ""},            {"::", ""},             {"not-an-ip", ""},
        {"1.2.3", ""},                    {"", ""},                   {"300.1.1.1", ""},       {"192.168.1.1:80", ""},
    };
    for (const auto &c : cases) {
        const std::optional<QHostAddress> read = parseLanAddress(QString::fromLatin1(c.answer));
        EXPECT_EQ(read ? read->toString() : QString(), QLatin1String(c.read)) << c.answer;
    }
}

TEST_F(LanSharingTest, TurningSharingOnStoresAPasswordFirstAndTheCodeCarriesTheLink)
{
    startWith(QStringLiteral("192.168.7.23"));
    // Sharing must never open without a login: the password is there when sharing turns on.
    QStringList passwordsWhenShared;
    const auto allow = container->read(ConfigOptions::allowConnectionFromLan);
    QObject::connect(allow.get(), &Notifier::stateChanged, allow.get(), [&] {
        if (sharing())
            passwordsWhenShared << password();
    });
    LanSharingModel *model = openLan();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->host(), QStringLiteral("192.168.7.23"));
    EXPECT_EQ(model->qrPayload(), QStringLiteral("#profile-title: LAN only\nsocks://192.168.7.23:12338#LAN only"));
    EXPECT_EQ(valueOf("serverTile"), QStringLiteral("192.168.7.23"));
    EXPECT_EQ(valueOf("portTile"), QStringLiteral("12338"));
    EXPECT_TRUE(window->item("noPasswordBar"));
    // Off: dimmed, no input, the button over it, no copy-link button.
    QQuickItem *content = window->item("lanSharingContent");
    ASSERT_TRUE(content);
    EXPECT_DOUBLE_EQ(content->opacity(), 0.25);
    EXPECT_FALSE(content->isEnabled());
    EXPECT_FALSE(window->item("copyLinkButton"));
    EXPECT_FALSE(window->item("deviceSwitch")) << "proxy mode is not the default";

    window->click(window->item("turnOnSharing"));
    ASSERT_TRUE(waitUntil([&] { return sharing(); }));
    ASSERT_EQ(passwordsWhenShared.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z2-9]{4}-[A-Za-z2-9]{4}$")).match(passwordsWhenShared[0]).hasMatch());
    ASSERT_TRUE(waitUntil([&] { return !window->item("turnOnSharing") && window->item("passwordTile"); }));
    const QString full = QStringLiteral("socks://quorvel:") + password() + QStringLiteral("@192.168.7.23:12338#LAN only");
    EXPECT_EQ(model->fullLink(), full);
    EXPECT_EQ(scanQr(), QStringList{QStringLiteral("#profile-title: LAN only\n") + full});

    // The copy-link menu copies the link, and says so once the clipboard holds it.
    QQuickItem *button = window->item("copyLinkButton");
    ASSERT_TRUE(button && button->isEnabled());
    // The flag clears itself after a while: count that it was set, however slow the machine.
    QSignalSpy copied(button->property("contentItem").value<QQuickItem *>(), SIGNAL(copiedChanged()));
    window->click(button);
    QObject *menu = window->topView()->findChild<QObject *>(QStringLiteral("copyLinkMenu"));
    ASSERT_TRUE(menu && waitUntil([&] { return menu->property("opened").toBool(); }));
    window->click(menu->findChild<QQuickItem *>(QStringLiteral("copyFullLink")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), full);
    EXPECT_TRUE(waitUntil([&] { return copied.count() > 0; }));

    // A password with an at sign and a colon is encoded in both links.
    store(ConfigOptions::lanSharingPassword, QStringLiteral("p@ss:wd"));
    EXPECT_EQ(model->fullLink(), QStringLiteral("socks://quorvel:p%40ss%3Awd@192.168.7.23:12338#LAN only"));
    EXPECT_EQ(model->telegramLink(), QStringLiteral("tg://socks?server=192.168.7.23&port=12338&user=quorvel&pass=p%40ss%3Awd"));

    // The port editor writes the LAN sharing port.
    window->click(window->item("editPort"));
    ASSERT_TRUE(waitUntil([&] { return window->item("portField") && window->item("portSave"); }));
    QQuickItem *field = window->item("portField");
    field->setProperty("text", QStringLiteral("80"));
    EXPECT_FALSE(window->item("portSave")->isEnabled());
    field->setProperty("text", QStringLiteral("20000"));
    window->click(window->item("portSave"));
    ASSERT_TRUE(waitUntil([&] { return container->read(ConfigOptions::lanSharingPort)->state() == 20000; }));
    EXPECT_EQ(model->fullLink(), QStringLiteral("socks://quorvel:p%40ss%3Awd@192.168.7.23:20000#LAN only"));
    EXPECT_EQ(container->read(ConfigOptions::mixedPort)->state(), 12334);
}

TEST_F(LanSharingTest, TurningSharingOnKeepsAStoredPassword)
{
    startWith(QStringLiteral("192.168.7.23"));
    // A password whose code the decoder misses at one size: the code must still read.
    store(ConfigOptions::lanSharingPassword, QStringLiteral("mFji-jQrd"));
    ASSERT_TRUE(openLan());
    window->click(window->item("turnOnSharing"));
    ASSERT_TRUE(waitUntil([&] { return sharing(); }));
    EXPECT_EQ(password(), QStringLiteral("mFji-jQrd"));
    ASSERT_TRUE(waitUntil([&] { return !window->item("turnOnSharing") && window->item("passwordTile"); }));
    EXPECT_EQ(scanQr(), QStringList{QStringLiteral("#profile-title: LAN only\nsocks://quorvel:mFji-jQrd@192.168.7.23:12338#LAN only")});
    // The LAN view changes a password but offers no way to remove it.
    window->click(window->item("editPassword"));
    EXPECT_TRUE(waitUntil([&] { return window->item("passwordField"); }));
    EXPECT_FALSE(window->item("removePassword"));
}

TEST_F(LanSharingTest, TheDeviceSwitchAndTunMode)
{
    startWith(QStringLiteral("192.168.7.23"));
    store(ConfigOptions::serviceMode, ServiceMode::proxy);
    launchDetached(dialogs->showLocalProxy());
    ASSERT_TRUE(waitUntil([&] { return window->item("localProxyView"); }));
    waitOpened();
    ASSERT_TRUE(window->item("deviceSwitch"));
    EXPECT_TRUE(window->item("localProxyDontShowAgain"));
    window->click(window->item("otherDevicesSegment"));
    ASSERT_TRUE(waitUntil([&] { return lan() && !lan()->searching(); }));
    EXPECT_FALSE(window->item("localProxyView"));
    window->click(window->item("thisDeviceSegment"));
    ASSERT_TRUE(waitUntil([&] { return window->item("localProxyView"); }));

    // TUN mode: the LAN view alone, whatever was chosen; proxy mode brings the switch back.
    store(ConfigOptions::serviceMode, ServiceMode::tun);
    ASSERT_TRUE(waitUntil([&] { return window->item("lanSharingView"); }));
    EXPECT_FALSE(window->item("deviceSwitch"));
    store(ConfigOptions::serviceMode, ServiceMode::proxy);
    ASSERT_TRUE(waitUntil([&] { return window->item("localProxyView") && window->item("deviceSwitch"); }));
    store(ConfigOptions::serviceMode, ServiceMode::router);
    ASSERT_TRUE(waitUntil([&] { return window->item("lanSharingView") && !window->item("deviceSwitch"); }));
}

TEST_F(LanSharingTest, NoAnswerWithinTheLimitCountsAsNoNetwork)
{
    startWith(QStringLiteral("hang"), 600ms);
    launchDetached(dialogs->showLanSharingQr());
    ASSERT_TRUE(waitUntil([&] { return lan(); }));
    EXPECT_TRUE(lan()->searching());
    EXPECT_TRUE(window->item("lanSearching"));
    EXPECT_TRUE(window->item("hostShimmer"));
    EXPECT_EQ(lan()->addressText(), QString());
    ASSERT_TRUE(waitUntil([&] { return !lan()->searching(); }, 5s));
    EXPECT_TRUE(window->item("noLocalNetwork"));
    EXPECT_EQ(lan()->addressText(), QStringLiteral("127.0.0.1"));
}

// Answers that give no address other devices could use.
class LanAnswerTest : public LanSharingTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(LanAnswerTest, ShowsNoNetworkAndCopiesNothing)
{
    startWith(QString::fromLatin1(GetParam()));
    store(ConfigOptions::allowConnectionFromLan, true);
    LanSharingModel *model = openLan();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->host(), QString());
    EXPECT_EQ(model->fullLink(), QString());
    EXPECT_TRUE(window->item("noLocalNetwork"));
    EXPECT_FALSE(window->item("lanQrCode"));
    const QString shown = QString::fromLatin1(GetParam()) == QLatin1String("::1") ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
    EXPECT_EQ(valueOf("serverTile"), shown);
    QQuickItem *button = window->item("copyLinkButton");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Answers, LanAnswerTest, ::testing::Values("none", "not-an-ip", "0.0.0.0", "::1"));

} // namespace
} // namespace wendrake
