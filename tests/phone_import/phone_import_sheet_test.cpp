// The add sheet with the television flag forced: the phone panel by state, and the review of what
// a phone sent, which imports through the real add notifier or discards.
#include "add_flow_fixture.h"

#include "features/profile/add/phone_import/phone_import_notifier.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

class PhoneImportSheetTest : public test::AddFlowFixture {
protected:
    void SetUp() override
    {
        extraOverrides.push_back(isAndroidTvProvider.overrideWithValue(true));
        // The state the test feeds the sheet, new for every sheet.
        extraOverrides.push_back(phoneImportProvider.overrideWith(
            [this](Ref &) { return makeNotifier<PhoneImport>(nextState); }));
        AddFlowFixture::SetUp();
    }
    std::shared_ptr<PhoneImport> phone() { return container->read(phoneImportProvider); }
    // A shown control of the dialog on top.
    QQuickItem *onTop(const char *name) const
    {
        DialogRoute *route = top();
        auto *content = route && route->view() ? route->view()->property("contentItem").value<QQuickItem *>() : nullptr;
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == QLatin1String(name) && item->isVisible())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        return content && content->parentItem() ? walk(content->parentItem()) : nullptr;
    }
    QString topText(const char *name) const { return onTop(name) ? onTop(name)->property("text").toString() : QString(); }
    QString text(const char *name) { return find(QString::fromLatin1(name)) ? find(QString::fromLatin1(name))->property("text").toString() : QString(); }
    void shoot(const QString &name)
    {
        QTest::qWait(350);
        const QString out = qEnvironmentVariable("WENDRAKE_SHOT_DIR", QDir::tempPath());
        EXPECT_TRUE(window->grabWindow().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    PhoneImport::State nextState =
        PhoneImport::State::data(PhoneImportState{QUrl(QStringLiteral("http://192.168.1.5:40123/042917")), {}, false});
};

TEST_F(PhoneImportSheetTest, ThePanelFollowsThePhoneImport)
{
    openSheet(std::nullopt);
    ASSERT_TRUE(waitFor(QStringLiteral("phoneImportPanel")));
    EXPECT_TRUE(find(QStringLiteral("phoneQrCode")));
    EXPECT_EQ(text("phonePanelAddress"), QStringLiteral("192.168.1.5:40123/042917"));
    QObject *sheet = sheetModel();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("showPhonePanel").toBool());
    // The sheet grows by the panel: 228 + 16 over the three tiles, the help row and the gaps.
    double fraction = 0;
    QMetaObject::invokeMethod(sheet, "sheetFraction", Q_RETURN_ARG(double, fraction), Q_ARG(double, 800.0), Q_ARG(double, 2000.0));
    EXPECT_DOUBLE_EQ(fraction, ((800.0 - 64) / 3 + 84 + 228 + 16) / 2000);
    shoot(QStringLiteral("phone_panel_running_light"));

    phone()->markLocked();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("phonePanelMessage")); }));
    EXPECT_EQ(text("phonePanelMessage"),
              QStringLiteral("Too many wrong codes were tried, so this is locked. Close this and open it again for a new code."));
    EXPECT_FALSE(find(QStringLiteral("phoneQrCode")));
    shoot(QStringLiteral("phone_panel_locked_light"));
}

TEST_F(PhoneImportSheetTest, NoNetworkAndAStartErrorAreShownOnThePanel)
{
    nextState = PhoneImport::State::error(PhoneImportNoNetwork{});
    openSheet(std::nullopt);
    ASSERT_TRUE(waitFor(QStringLiteral("phonePanelMessage")));
    EXPECT_EQ(text("phonePanelMessage"), QStringLiteral("This TV is not on a local network. Connect it to Wi-Fi to add a "
                                                        "link from your phone."));
    shoot(QStringLiteral("phone_panel_no_network_light"));
}

TEST_F(PhoneImportSheetTest, ReceivedLinksAreImportedOrDiscardedByTheUser)
{
    openSheet(std::nullopt);
    ASSERT_TRUE(waitFor(QStringLiteral("phoneImportPanel")));
    const QString link = QStringLiteral("vless://00000000-0000-4000-8000-000000000001@10.0.0.1:443?security=tls#phone");
    phone()->receive(PhoneEntry{QStringLiteral("<b>not bold</b>\u202Etxt.exe"), QHostAddress(QStringLiteral("192.168.1.20"))});
    phone()->receive(PhoneEntry{link, QHostAddress(QStringLiteral("192.168.1.21"))});
    // One dialog each, the last one on top.
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 3 && onTop("phoneEntryLink"); }));
    QTest::qWait(300);
    EXPECT_EQ(topText("phoneEntryFrom"), QStringLiteral("From 192.168.1.21"));
    shoot(QStringLiteral("phone_entry_dialog_light"));
    EXPECT_EQ(phone()->state().value()->entries.size(), 2u);

    // The one on top is discarded: nothing is added, its place is freed.
    click(onTop("phoneEntryDiscard"));
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 2 && phone()->state().value()->entries.size() == 1; }));
    QTest::qWait(400);
    EXPECT_FALSE(activeProfile());
    // The other shows its text as it is, plain, with nothing hidden by direction marks.
    EXPECT_EQ(topText("phoneEntryFrom"), QStringLiteral("From 192.168.1.20"));
    QQuickItem *shown = onTop("phoneEntryLink");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->property("text").toString(), QStringLiteral("<b>not bold</b>\uFFFDtxt.exe"));
    EXPECT_EQ(shown->property("textFormat").toInt(), int(Qt::PlainText));
    click(onTop("phoneEntryDiscard"));
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 1 && phone()->state().value()->entries.empty(); }));
    QTest::qWait(400);

    // Import goes through the add notifier as pasted text, and the sheet closes on success.
    phone()->receive(PhoneEntry{link, QHostAddress(QStringLiteral("192.168.1.21"))});
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 2 && onTop("phoneEntryImport"); }));
    QTest::qWait(300);
    click(onTop("phoneEntryImport"));
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
    EXPECT_TRUE(shownToasts.contains(QStringLiteral("Profile saved"))) << shownToasts.join(u'|').toStdString();
    const std::optional<ProfileEntity> active = activeProfileOnce(false);
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->asLocal());
}

// On this platform the sheet shows no panel and opens no port.
class DesktopSheetTest : public test::AddFlowFixture {};

TEST_F(DesktopSheetTest, NoPanelAndNoServer)
{
    openSheet(std::nullopt);
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileOptions")));
    QTest::qWait(200);
    EXPECT_FALSE(find(QStringLiteral("phoneImportPanel")));
    EXPECT_FALSE(sheetModel()->property("showPhonePanel").toBool());
    EXPECT_FALSE(container->exists(phoneImportProvider));
}

} // namespace
} // namespace wendrake
