// The speed-test dialog over the stand-in engine and a real preferences store: Start writes what
// the user chose, Cancel nothing; the clear button says "Cleared" only once the core did clear.
#include "proxy_fixture.h"

#include "../profiles_page/dialog_window.h"
#include "core/dialog/dialog_notifier.h"
#include "features/proxy/overview/proxies_page_model.h"
#include "features/settings/data/config_options.h"
#include "support/recorded_logs.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

// Holds a dialog coroutine's result so the test can poll `done` while the dialog is still open;
// `value` stays empty until the awaited task returns.
template <typename T> struct Pending {
    std::optional<T> value;
    bool done = false;
};

// Awaits the task and stores its result before setting `done`, so a waiter that sees `done` always
// finds the value in place. The shared pointer keeps the `Pending` alive for both this coroutine
// and the polling test.
template <typename T> QCoro::Task<void> keep(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out)
{
    out->value.emplace(co_await std::move(task));
    out->done = true;
}

class SpeedTestDialogTest : public test::ProxyFixture {
protected:
    // Starts the fixture with the given fault names, makes the window the dialogs show in, and
    // keeps the dialog notifier that each test calls.
    void open(const QString &faults = {})
    {
        start(faults);
        window = std::make_unique<test::DialogWindow>();
        dialogs = container->read(dialogNotifierProvider);
    }
    // Releases the window and the notifier read from the container before the fixture's own
    // teardown, the reverse of the order `open` made them in.
    void TearDown() override
    {
        window.reset();
        dialogs.reset();
        ProxyFixture::TearDown();
    }

    // Starts the dialog without awaiting it, then waits for the Start button and the opening
    // transition so later clicks land on settled positions. `EXPECT_TRUE` is used here because
    // gtest's `ASSERT_*` cannot return from a function that returns a value.
    template <typename T> std::shared_ptr<Pending<T>> launch(QCoro::Task<T> task)
    {
        auto out = std::make_shared<Pending<T>>();
        keep<T>(std::move(task), out);
        EXPECT_TRUE(waitUntil([&] { return window->item("speedStart") != nullptr; }));
        QTest::qWait(200); // the opening transition
        return out;
    }
    // An absent item gives an empty string, so a comparison fails rather than dereferencing null.
    QString textOf(const char *name) const
    {
        QQuickItem *found = window->item(name);
        return found ? found->property("text").toString() : QString();
    }
    // A missing item fails the test with its name in the message; the `ASSERT` ends only this
    // helper, not the calling test.
    void click(const char *name)
    {
        QQuickItem *found = window->item(name);
        ASSERT_TRUE(found) << name;
        window->click(found);
    }
    // Reads an option's current state from the container; `T` must be given explicitly because it
    // is not deduced from the option.
    template <typename T> T value(const auto &option) { return container->read(option)->state(); }

    std::unique_ptr<test::DialogWindow> window;
    std::shared_ptr<DialogNotifier> dialogs;
};

TEST_F(SpeedTestDialogTest, StartWritesTheChoicesAndCancelWritesNothing)
{
    open();
    // Cancel after changing everything: nothing is stored, the page gets no target.
    auto cancelled = launch(dialogs->showSpeedTest(30));
    // With 30 proxies, the defaults of 1 MB and a limit of 20 give 1 × 20 = 20 MB.
    EXPECT_EQ(textOf("speedEstimate"), u"≈ 20 MB"_qs);
    EXPECT_EQ(textOf("speedDetail"), u"1 MB through each of the 20 fastest"_qs);
    // The plain dialog has no choice between shown and chosen proxies; only the picker offers one.
    EXPECT_FALSE(window->item("speedWhich"));
    click("speedWhat_both");
    click("speedAmount_50");
    click("speedProxies_5");
    // Both directions, 50 MB and 5 proxies give 50 × 5 × 2 = 500 MB.
    ASSERT_TRUE(waitUntil([&] { return textOf("speedEstimate") == u"≈ 500 MB"_qs; }));
    click("speedCancel");
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    // A cancelled dialog yields `false`, and the three options below keep their defaults: upload,
    // 1 MB, 20.
    EXPECT_EQ(cancelled->value, false);
    EXPECT_EQ(value<SpeedTestDirection>(ConfigOptions::speedTestDirection), SpeedTestDirection::upload);
    EXPECT_EQ(value<int>(ConfigOptions::uploadTestSize), 1);
    EXPECT_EQ(value<int>(ConfigOptions::uploadTestLimit), 20);

    // Start: direction, size and limit as the user left them.
    auto started = launch(dialogs->showSpeedTest(30));
    click("speedWhat_download");
    click("speedAmount_10");
    click("speedProxies_0");
    // Limit 0 means every shown proxy, so 10 MB × 30 = 300 MB.
    ASSERT_TRUE(waitUntil([&] { return textOf("speedDetail") == u"10 MB through each of 30 proxies"_qs; }));
    EXPECT_EQ(textOf("speedEstimate"), u"≈ 300 MB"_qs);
    click("speedStart");
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    EXPECT_EQ(started->value, true);
    EXPECT_EQ(value<SpeedTestDirection>(ConfigOptions::speedTestDirection), SpeedTestDirection::download);
    EXPECT_EQ(value<int>(ConfigOptions::uploadTestSize), 10);
    // Choosing all proxies is stored as limit 0.
    EXPECT_EQ(value<int>(ConfigOptions::uploadTestLimit), 0);
}

TEST_F(SpeedTestDialogTest, ThePickerOffersChosenOnlyWhenSomeAreChosen)
{
    open();
    // A stored limit of 7 lets the test check that the picker leaves it untouched.
    run(container->read(ConfigOptions::uploadTestLimit)->update(7));
    // No proxy is chosen, so the chosen option is shown but disabled and the result must be the
    // shown proxies.
    auto picked = launch(dialogs->showPickerSpeedTest(0, 12));
    ASSERT_TRUE(window->item("speedWhich"));
    EXPECT_FALSE(window->item("speedProxies")) << "the picker has no limit";
    QQuickItem *chosen = window->item("speedWhich_chosen");
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(chosen->isEnabled());
    click("speedWhat_both");
    click("speedStart");
    ASSERT_TRUE(waitUntil([&] { return picked->done; }));
    // The result is an optional target inside the `Pending` optional; the outer one must be set
    // before it is dereferenced.
    ASSERT_TRUE(picked->value);
    EXPECT_EQ(*picked->value, SpeedTestTarget::shown);
    EXPECT_EQ(value<SpeedTestDirection>(ConfigOptions::speedTestDirection), SpeedTestDirection::both);
    EXPECT_EQ(value<int>(ConfigOptions::uploadTestLimit), 7) << "the picker stores no limit";

    auto withChoice = launch(dialogs->showPickerSpeedTest(3, 12));
    click("speedWhich_chosen");
    // The direction "both" stored by the previous run is still in effect, hence "down and up".
    ASSERT_TRUE(waitUntil([&] { return textOf("speedDetail") == u"1 MB through each of 3 proxies, down and up"_qs; }));
    click("speedStart");
    ASSERT_TRUE(waitUntil([&] { return withChoice->done; }));
    // `value_or(std::nullopt)` flattens the nested optional, so an unfinished task and an empty
    // target both compare unequal.
    EXPECT_EQ(withChoice->value.value_or(std::nullopt), std::optional(SpeedTestTarget::chosen));
}

TEST_F(SpeedTestDialogTest, ThePagesButtonTestsTheProxiesWhenStarted)
{
    open();
    // A profile with two proxies, whose group must report both before the page counts them.
    addProfileWith(1, proxiesConfig(2, 0));
    connect();
    ASSERT_TRUE(waitForGroup([](const qcore::OutboundGroup &g) { return test::plainOf(g).size() == 2; }));
    ProxiesPageModel page;
    page.setContainer(container.get());
    // The page opens the dialog itself, so `launch` is not used and its wait and transition pause
    // are repeated by hand.
    page.speedTest();
    ASSERT_TRUE(waitUntil([&] { return window->item("speedStart") != nullptr; }));
    QTest::qWait(200);
    EXPECT_EQ(textOf("speedDetail"), u"1 MB through each of 2 proxies"_qs) << "the page counts its awake proxies";
    click("speedStart");
    // The stored direction is upload by default, so the run is done once every proxy reports an
    // upload speed above zero, allowing up to 30 seconds.
    ASSERT_TRUE(waitForGroup(
        [](const qcore::OutboundGroup &g) {
            const auto plain = test::plainOf(g);
            return std::all_of(plain.begin(), plain.end(), [](auto *p) { return p->uploadspeed() > 0; });
        },
        30s));
}

TEST_F(SpeedTestDialogTest, AFailingClearShowsNoCleared)
{
    // Created before `open` so that records written from the start onwards are kept.
    test::RecordedLogs logs;
    open(u"clear-fails"_qs);
    auto pending = launch(dialogs->showSpeedTest(4));
    EXPECT_EQ(textOf("speedClearText"), u"Clear saved results"_qs);
    click("speedClear");
    // The warning shows that the core's clear failed; only after it does the label check below
    // mean anything.
    ASSERT_TRUE(waitUntil([&] {
        return logs.has(u"app.ProxiesOverviewNotifier"_qs, u"error clearing the speed tests"_qs, Level::WARNING);
    }));
    // An extra pause gives any late label change time to appear before the label is checked again.
    QTest::qWait(200);
    EXPECT_EQ(textOf("speedClearText"), u"Clear saved results"_qs);
    EXPECT_TRUE(window->item("speedClear")->isEnabled()) << "the user may try again";
    // The dialog is closed and its task awaited, so nothing is left running at teardown.
    click("speedCancel");
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
}

TEST_F(SpeedTestDialogTest, AClearTheCoreConfirmedSaysCleared)
{
    open();
    auto pending = launch(dialogs->showSpeedTest(4));
    click("speedClear");
    ASSERT_TRUE(waitUntil([&] { return textOf("speedClearText") == u"Cleared"_qs; }));
    // Once the core confirms the clear, the button is disabled, so the clear is not sent twice.
    EXPECT_FALSE(window->item("speedClear")->isEnabled());
    click("speedCancel");
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
}

} // namespace
} // namespace wendrake
