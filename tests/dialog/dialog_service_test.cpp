// The dialog and bottom-sheet services: defaults without a window, stacking, sheets, and the look
// of every dialog in both themes.
#include "dialog_fixture.h"
#include "support/test_support.h"

#include <QTest>

#include <QCoro/QCoroTimer>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

class DialogService : public DialogFixture {};

QUrl sampleSheet()
{
    return QUrl::fromLocalFile(qEnvironmentVariable("WENDRAKE_TEST_DATA") + QStringLiteral("/SampleSheet.qml"));
}

QCoro::Task<void> quickWork()
{
    co_await QCoro::sleepFor(5ms);
}

QCoro::Task<void> slowWork()
{
    // Outlasts the screenshot taken meanwhile.
    co_await QCoro::sleepFor(2s);
}

} // namespace

TEST(DialogsWithoutWindow, AnswerTheirDefaults)
{
    rootNavKey().detach();
    ProviderContainer container;
    auto dialogs = container.read(dialogNotifierProvider);
    EXPECT_EQ(answered(dialogs->showSettingText(QStringLiteral("Name"), nullptr)), std::nullopt);
    EXPECT_EQ(answered(dialogs->showSettingRadio<int>(QStringLiteral("R"), {1, 2}, 1, 2, {})), std::nullopt);
    EXPECT_EQ(answered(dialogs->showSettingCheckbox({config::tls}, {}, QStringLiteral("P"))), std::nullopt);
    EXPECT_EQ(answered(dialogs->showProxyAdminBgService({})), (ProxyAdminBgAnswer{ProxyAdminBgDialogResult::cancel, false}));
    // The wait has nothing to show: it awaits the work and reports it done.
    bool ran = false;
    EXPECT_TRUE(answered(dialogs->runWhileVpnAdminWaiting([&ran]() -> QCoro::Task<void> {
        ran = true;
        return quickWork();
    })));
    EXPECT_TRUE(ran);
    auto sheets = container.read(bottomSheetsNotifierProvider);
    EXPECT_EQ(answered(sheets->show(sampleSheet(), {}, false)), std::nullopt);
}

TEST_F(DialogService, StackedDialogsCloseInTheirOrder)
{
    auto lower = dialogs->showSettingText(QStringLiteral("Lower"), nullptr, QStringLiteral("below"));
    DialogRoute *first = openedTop(1);
    auto upper = dialogs->showSettingRadio<int>(QStringLiteral("Upper"), {1, 2, 3}, 1, 1, {});
    DialogRoute *second = openedTop(2);
    // Escape closes the top dialog only.
    key(Qt::Key_Escape);
    EXPECT_EQ(answered(std::move(upper)), std::nullopt);
    ASSERT_EQ(rootNavKey().routes(), QList<DialogRoute *>{first});
    (void)second;
    click(first, "settingTextOk");
    EXPECT_EQ(answered(std::move(lower)), std::optional<QString>(QStringLiteral("below")));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(DialogService, ADialogClosesItselfNotTheOneAboveIt)
{
    auto lower = dialogs->showSettingText(QStringLiteral("Lower"), nullptr, QStringLiteral("below"));
    DialogRoute *first = openedTop(1);
    auto upper = dialogs->showSettingRadio<int>(QStringLiteral("Upper"), {1, 2, 3}, 1, 1, {});
    DialogRoute *second = openedTop(2);
    // The lower dialog's own answer, as its view would give it while the upper one is open.
    first->pop(QStringLiteral("from below"));
    EXPECT_EQ(answered(std::move(lower)), std::optional<QString>(QStringLiteral("from below")));
    ASSERT_EQ(rootNavKey().routes(), QList<DialogRoute *>{second});
    EXPECT_TRUE(second->view()->property("visible").toBool());
    click(second, "choice_2");
    EXPECT_EQ(answered(std::move(upper)), std::optional<int>(3));
}

TEST_F(DialogService, BottomSheetAnswersAndIsDraggedAway)
{
    auto sheets = container.read(bottomSheetsNotifierProvider);
    const QVariantMap properties{{QStringLiteral("heading"), QStringLiteral("Add profile")}};
    auto picked = sheets->show(sampleSheet(), properties, false);
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    auto *sheet = qobject_cast<QObject *>(route->view());
    auto *background = sheet->property("background").value<QQuickItem *>();
    ASSERT_TRUE(background);
    auto *surface = background->findChild<QQuickItem *>(QStringLiteral("bottomSheetSurface"));
    ASSERT_TRUE(surface && !surface->childItems().isEmpty());
    EXPECT_EQ(surface->width(), 640);
    EXPECT_EQ(surface->mapToScene(QPointF(0, 0)).x(), 80);
    EXPECT_EQ(surface->childItems().first()->property("radius").toReal(), 32);
    auto *content = sheet->property("contentItem").value<QQuickItem *>();
    QQuickItem *pick = content->findChild<QQuickItem *>(QStringLiteral("sheetPick"));
    ASSERT_TRUE(pick);
    click(pick);
    EXPECT_EQ(answered(std::move(picked)), std::optional<QVariant>(QStringLiteral("picked")));

    // A press above the sheet or beside it, in the dimmed margin, is outside it.
    for (const QPointF outside : {QPointF(400, 100), QPointF(40, 590)}) {
        SCOPED_TRACE(outside.x());
        auto dismissed = sheets->show(sampleSheet(), properties, false);
        openedTop(1);
        clickAt(outside);
        EXPECT_EQ(answered(std::move(dismissed)), std::nullopt);
    }

    // Dragged down past half its height, it closes without a value.
    auto dragged = sheets->show(sampleSheet(), properties, false);
    route = openedTop(1);
    sheet = route->view();
    const qreal top = 600 - sheet->property("height").toReal();
    QPoint at(400, static_cast<int>(top) + 20);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    for (int i = 0; i < 20; ++i) {
        at.ry() += 12;
        QTest::mouseMove(window, at, 8);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(answered(std::move(dragged)), std::nullopt);
}

TEST_F(DialogService, SheetHeightFollowsTheFullHeightFlag)
{
    auto sheets = container.read(bottomSheetsNotifierProvider);
    const QVariantMap tall{{QStringLiteral("rows"), 40}};
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        auto shown = sheets->show(sampleSheet(), tall, full);
        DialogRoute *route = openedTop(1);
        EXPECT_EQ(route->view()->property("height").toReal(), full ? 600 : 600 * 9 / 16.0);
        key(Qt::Key_Escape);
        answered(std::move(shown));
    }
}

TEST_F(DialogService, ScreenshotsInBothThemes)
{
    auto sheets = container.read(bottomSheetsNotifierProvider);
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        const auto close = [&] {
            if (!rootNavKey().routes().isEmpty())
                rootNavKey().remove(rootNavKey().routes().last());
            QTest::qWait(250);
        };
        {
            auto shown = dialogs->showSettingText(QStringLiteral("Domain"), nullptr, QStringLiteral("example.com"));
            DialogRoute *route = openedTop(1);
            item(route, "settingTextField")->setProperty("text", QString());
            click(route, "settingTextOk");
            shoot(QStringLiteral("setting_text") + theme);
            close();
            answered(std::move(shown));
        }
        {
            SettingInputOptions<QString> options;
            options.possibleValues =
                std::vector<QString>{QStringLiteral("https://1.1.1.1/dns-query"), QStringLiteral("udp://8.8.8.8"),
                                     QStringLiteral("tcp://9.9.9.9")};
            options.onReset = [] {};
            options.validator = [](const QString &) -> std::optional<QString> { return QStringLiteral("Invalid DNS"); };
            auto shown = dialogs->showSettingInput<QString>(QStringLiteral("Remote DNS"), QStringLiteral("udp://1.1"),
                                                            nullptr, options);
            DialogRoute *route = openedTop(1);
            shoot(QStringLiteral("setting_input") + theme);
            click(route, "settingInputOk");
            shoot(QStringLiteral("setting_input_refused") + theme);
            close();
            answered(std::move(shown));
        }
        {
            SettingPickerOptions<QString> extra;
            extra.showFlag = true;
            const std::vector<QString> regions{QStringLiteral("Auto"), QStringLiteral("Austria (at)"),
                                               QStringLiteral("Australia (au)"), QStringLiteral("Belgium (be)"),
                                               QStringLiteral("Bulgaria (bg)")};
            auto shown = dialogs->showSettingPicker<QString>(
                QStringLiteral("Select server region"), regions, QStringLiteral("Austria (at)"), nullptr, [] {}, extra);
            openedTop(1);
            shoot(QStringLiteral("setting_picker") + theme);
            close();
            answered(std::move(shown));
        }
        {
            const QMap<QString, QString> labels{{QStringLiteral("ipv4_only"), QStringLiteral("IPv4 only")},
                                                {QStringLiteral("prefer_ipv4"), QStringLiteral("Prefer IPv4")},
                                                {QStringLiteral("prefer_ipv6"), QStringLiteral("Prefer IPv6")},
                                                {QStringLiteral("ipv6_only"), QStringLiteral("IPv6 only")}};
            const std::vector<QString> values{QStringLiteral("ipv4_only"), QStringLiteral("prefer_ipv4"),
                                              QStringLiteral("prefer_ipv6"), QStringLiteral("ipv6_only")};
            auto shown =
                dialogs->showSettingRadio<QString>(QStringLiteral("IPv6 mode"), values, QStringLiteral("prefer_ipv4"),
                                                   QStringLiteral("ipv4_only"), labels);
            openedTop(1);
            shoot(QStringLiteral("setting_radio") + theme);
            close();
            answered(std::move(shown));
        }
        {
            auto shown = dialogs->showSettingCheckbox({config::tls, config::quic}, {}, QStringLiteral("Protocols"));
            openedTop(1);
            shoot(QStringLiteral("setting_checkbox") + theme);
            close();
            answered(std::move(shown));
        }
        {
            qcore::AdminNeededProxy a, b;
            a.set_tag("tun-in");
            a.set_detail("TUN inbound needs the network device");
            b.set_tag("vless-2");
            b.set_summary("VLESS Reality, mixed SNI case");
            auto shown = dialogs->showProxyAdminBgService({a, b});
            DialogRoute *route = openedTop(1);
            click(route, "adminToggleConfigs");
            click(route, "adminNeverAskAgain");
            shoot(QStringLiteral("admin_proxy") + theme);
            close();
            answered(std::move(shown));
        }
        {
            auto shown = dialogs->runWhileVpnAdminWaiting([]() { return slowWork(); });
            DialogRoute *route = openedTop(1);
            shoot(QStringLiteral("admin_vpn_waiting") + theme);
            click(route, "vpnWaitingBack");
            answered(std::move(shown));
            QTest::qWait(250);
        }
        {
            const QVariantMap properties{{QStringLiteral("heading"), QStringLiteral("Add profile")}};
            auto shown = sheets->show(sampleSheet(), properties, false);
            openedTop(1);
            shoot(QStringLiteral("bottom_sheet") + theme);
            close();
            answered(std::move(shown));
        }
        {
            auto lower = dialogs->showSettingText(QStringLiteral("Lower"), nullptr, QStringLiteral("below"));
            openedTop(1);
            auto upper = dialogs->showSettingRadio<int>(QStringLiteral("Upper"), {1, 2, 3}, 1, 1, {});
            openedTop(2);
            shoot(QStringLiteral("stacked") + theme);
            close();
            close();
            answered(std::move(upper));
            answered(std::move(lower));
        }
    }
}
