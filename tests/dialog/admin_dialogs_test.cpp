// The administrator-rights dialogs: the proxy question and the wait for the system's prompt.
#include "dialog_fixture.h"
#include "support/test_support.h"

#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <stdexcept>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// Adds nothing to DialogFixture and only names this group of tests.
class AdminDialogs : public DialogFixture {};

// Builds an AdminNeededProxy entry with the tag, summary and detail the dialog shows for it.
qcore::AdminNeededProxy proxy(const char *tag, const char *summary, const char *detail)
{
    qcore::AdminNeededProxy p;
    p.set_tag(tag);
    p.set_summary(summary);
    p.set_detail(detail);
    return p;
}

// Work that ends when `finish` is set, or fails when `fail` is set.
struct Gate {
    bool finish = false;
    bool fail = false;
    // Set by waitAtGate once its loop stops and before any throw, so a test can tell whether the
    // work reached its end.
    bool ended = false;
};

// Checks the gate every 10 ms without blocking, so the work only notices finish or fail while the
// event loop keeps turning, as it does in QTest::qWaitFor. If both are set, fail wins: the loop
// stops and the throw follows.
QCoro::Task<void> waitAtGate(std::shared_ptr<Gate> gate)
{
    while (!gate->finish && !gate->fail)
        co_await QCoro::sleepFor(10ms);
    gate->ended = true;
    if (gate->fail)
        throw std::runtime_error("the service did not start");
}

std::function<QCoro::Task<void>()> workAt(std::shared_ptr<Gate> gate)
{
    // The lambda copies the shared_ptr, so the gate lives as long as the work, even after the test
    // drops its own reference.
    return [gate] { return waitAtGate(gate); };
}

} // namespace

TEST_F(AdminDialogs, ProxyDialogAnswersWithTheButtonAndTheFlag)
{
    // Each case names the button, whether the never-ask box is ticked first, and the expected
    // result with its flag.
    struct Case {
        const char *button;
        bool tick;
        ProxyAdminBgAnswer answer;
    };
    const Case cases[] = {
        {"adminRunAsAdmin", false, {ProxyAdminBgDialogResult::runAsAdmin, false}},
        {"adminContinueWithout", true, {ProxyAdminBgDialogResult::continueWithout, true}},
        {"adminCancel", true, {ProxyAdminBgDialogResult::cancel, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        auto answer = dialogs->showProxyAdminBgService({proxy("a", "", "")});
        DialogRoute *route = openedTop(1);
        // The box is ticked before the button, since the button ends the dialog.
        if (c.tick)
            click(route, "adminNeverAskAgain");
        click(route, c.button);
        EXPECT_EQ(answered(std::move(answer)), c.answer);
    }
    // Escape with the box ticked still answers cancel with the flag false; the tick travels only
    // with a button's answer.
    auto dismissed = dialogs->showProxyAdminBgService({});
    openedTop(1);
    click(item(rootNavKey().routes().last(), "adminNeverAskAgain"));
    key(Qt::Key_Escape);
    EXPECT_EQ(answered(std::move(dismissed)), (ProxyAdminBgAnswer{ProxyAdminBgDialogResult::cancel, false}));
}

TEST_F(AdminDialogs, ProxyDialogListsOutboundsWhenExpanded)
{
    auto answer = dialogs->showProxyAdminBgService(
        {proxy("tun-out", "", "needs the TUN device"), proxy("vless-1", "VLESS Reality", "")});
    DialogRoute *route = openedTop(1);
    QQuickItem *toggle = item(route, "adminToggleConfigs");
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Show configurations"));
    click(toggle);
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Hide configurations"));
    QQuickItem *first = item(route, "adminProxy_0");
    QQuickItem *second = item(route, "adminProxy_1");
    ASSERT_TRUE(first && second);
    // An empty summary shows the tag; an empty detail has no second line.
    EXPECT_EQ(first->findChild<QQuickItem *>(QStringLiteral("adminProxyTitle"))->property("text").toString(),
              QStringLiteral("tun-out"));
    EXPECT_TRUE(first->findChild<QQuickItem *>(QStringLiteral("adminProxyDetail"))->isVisible());
    EXPECT_EQ(second->findChild<QQuickItem *>(QStringLiteral("adminProxyTitle"))->property("text").toString(),
              QStringLiteral("VLESS Reality"));
    EXPECT_FALSE(second->findChild<QQuickItem *>(QStringLiteral("adminProxyDetail"))->isVisible());
    // The two view flags are independent.
    click(route, "adminNeverAskAgain");
    EXPECT_TRUE(route->view()->property("expanded").toBool());
    click(route, "adminCancel");
    // The tick made while the list was open reaches the answer.
    EXPECT_EQ(answered(std::move(answer)), (ProxyAdminBgAnswer{ProxyAdminBgDialogResult::cancel, true}));

    // No outbounds: no toggle, still the three buttons.
    auto empty = dialogs->showProxyAdminBgService({});
    route = openedTop(1);
    // With no outbounds the toggle is still in the view, only hidden, so it is looked up through
    // contentItem.
    auto *content = route->view()->property("contentItem").value<QQuickItem *>();
    EXPECT_FALSE(content->findChild<QQuickItem *>(QStringLiteral("adminToggleConfigs"))->isVisible());
    click(route, "adminRunAsAdmin");
    EXPECT_EQ(answered(std::move(empty)).result, ProxyAdminBgDialogResult::runAsAdmin);
}

TEST_F(AdminDialogs, VpnAdminQuestionNeverShowsADialog)
{
    // The VPN question is answered with connectWithAdmin at once, without pushing a route.
    EXPECT_EQ(answered(dialogs->showVpnAdminBgService()), VpnAdminBgDialogResult::connectWithAdmin);
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(AdminDialogs, WaitingDialogGoesWhenTheWorkEnds)
{
    auto gate = std::make_shared<Gate>();
    auto waiting = dialogs->runWhileVpnAdminWaiting(workAt(gate));
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    // Neither a tap outside nor Escape removes it.
    clickAt(QPointF(10, 590));
    key(Qt::Key_Escape);
    // The pause gives queued events time to act before the route is checked.
    QTest::qWait(50);
    EXPECT_FALSE(route->isCompleted());
    gate->finish = true;
    // answered yields true once the work has ended.
    EXPECT_TRUE(answered(std::move(waiting)));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(AdminDialogs, BackLeavesTheWorkRunning)
{
    auto gate = std::make_shared<Gate>();
    auto waiting = dialogs->runWhileVpnAdminWaiting(workAt(gate));
    DialogRoute *route = openedTop(1);
    // Back ends the wait with false but leaves the work running. ended stays false until finish is
    // set, and then the work completes on its own.
    click(route, "vpnWaitingBack");
    EXPECT_FALSE(answered(std::move(waiting)));
    EXPECT_FALSE(gate->ended);
    gate->finish = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate->ended; }, 1000));
}

TEST_F(AdminDialogs, AnErrorOfTheWorkRemovesTheDialogAndIsRaised)
{
    auto gate = std::make_shared<Gate>();
    auto waiting = dialogs->runWhileVpnAdminWaiting(workAt(gate));
    openedTop(1);
    gate->fail = true;
    // The exception thrown by the work comes out of answered, and the waiting route is gone.
    EXPECT_THROW(answered(std::move(waiting)), std::runtime_error);
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

TEST_F(AdminDialogs, TheWorkEndingRemovesOnlyTheWaitingDialog)
{
    auto gate = std::make_shared<Gate>();
    // The work's value comes back wrapped in an optional. The inner lambda takes the gate as a
    // parameter and is called at once, so the coroutine frame holds its own copy; a capture would
    // live in the temporary lambda and die with it.
    auto waiting = dialogs->runWhileVpnAdminWaitingFor<int>([gate]() -> QCoro::Task<int> {
        return [](std::shared_ptr<Gate> g) -> QCoro::Task<int> {
            co_await waitAtGate(g);
            co_return 7;
        }(gate);
    });
    ASSERT_TRUE(openedTop(1));
    // Another question opened on top while the work runs.
    auto question = dialogs->showSettingText(QStringLiteral("Name"), nullptr, QStringLiteral("x"));
    DialogRoute *top = openedTop(2);
    gate->finish = true;
    EXPECT_EQ(answered(std::move(waiting)), std::optional<int>(7));
    // Only the waiting route goes, even though another route lies above it.
    ASSERT_EQ(rootNavKey().routes().size(), 1);
    EXPECT_EQ(rootNavKey().routes().first(), top);
    click(top, "settingTextOk");
    // The text question is still live and answers with its starting text.
    EXPECT_EQ(answered(std::move(question)), std::optional<QString>(QStringLiteral("x")));
}
