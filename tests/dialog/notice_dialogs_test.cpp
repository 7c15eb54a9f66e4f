// The yes/no confirmation, the hint without a profile and the notice before connecting with
// experimental options.
#include "core/dialog/notice_dialogs.h"
#include "core/localization/l10n.h"
#include "core/preferences/preferences_store.h"
#include "core/router/named_navigation.h"
#include "dialog_fixture.h"
#include "features/settings/data/config_options.h"
#include "support/recording_launcher.h"

#include <QTemporaryDir>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Adds nothing to DialogFixture, so the confirmation tests run against the fixture's own dialogs
// under a suite name of their own.
class ConfirmationDialogs : public DialogFixture {};

// Installs a RecordingLauncher after the base SetUp and removes it before the base TearDown, so a
// link opened by the dialog is recorded in launcher->launched, which the test polls, and no later
// test inherits the launcher.
class NoActiveProfileDialogs : public DialogFixture {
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
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

// A real preference store; experimental options in use or not; the navigation recorded.
class ExperimentalNotice : public DialogFixture {
protected:
    // Each ExperimentalNotice test must call make first: noticeDialogs and notices stay null until
    // it runs. It builds a container separate from the fixture's, so the preference store, the
    // experimental flag and the navigation callback seen by the notice are the ones chosen here.
    void make(bool inUse)
    {
        // The preference file sits in the fixture's temporary directory, so every test starts with
        // no stored "don't show again" value.
        auto store = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(store);
        notices = std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(*store),
            ConfigOptions::hasExperimentalFeatures.overrideWithValue(inUse),
            namedNavigationProvider.overrideWithValue([this](const QString &name) {
                // Every name passed to navigation is kept in order, and the callback always
                // reports success.
                navigated << name;
                return true;
            }),
        });
        // Read from this container rather than using the fixture's dialogs, so the notice sees the
        // overrides above.
        noticeDialogs = notices->read(dialogNotifierProvider);
    }
    // The base fixture is torn down first; then the notifier is released before the container it
    // was read from.
    void TearDown() override
    {
        DialogFixture::TearDown();
        noticeDialogs.reset();
        notices.reset();
    }
    // The empty listener is held only for the duration of the read, so the provider has a
    // subscriber while its state is read; it is released on return.
    bool disabled()
    {
        Subscription keep = notices->listen(disableExperimentalFeatureNoticeProvider, [](const auto &, const auto &) {});
        return notices->read(disableExperimentalFeatureNoticeProvider)->state();
    }
    // The update result is passed to answered, so the stored value has been written before the
    // test goes on.
    void setDisabled(bool value)
    {
        Subscription keep = notices->listen(disableExperimentalFeatureNoticeProvider, [](const auto &, const auto &) {});
        answered(notices->read(disableExperimentalFeatureNoticeProvider)->update(value));
    }

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> notices;
    std::shared_ptr<DialogNotifier> noticeDialogs;
    QStringList navigated;
};

} // namespace

// Each case opens the same confirmation and ends it with one button or Escape; only the confirming
// button yields true.
TEST_F(ConfirmationDialogs, TrueOnlyForTheConfirmingButton)
{
    struct Case {
        const char *positive; // the confirming button's text; empty: OK
        const char *icon;
        const char *press;    // none: Escape
        bool answer;
    };
    // Empty positive text shows the default "OK". An empty icon means no icon item at all. A null
    // press means Escape.
    const Case cases[] = {
        {"", "", "confirmationPositive", true},
        {"Delete", "delete", "confirmationPositive", true},
        {"Delete", "delete", "confirmationCancel", false},
        {"", "warning", nullptr, false},
    };
    for (const Case &c : cases) {
        // Labels failures with the button pressed, or "escape".
        SCOPED_TRACE(c.press ? c.press : "escape");
        auto answer = dialogs->showConfirmation(QStringLiteral("Delete profile?"),
                                                QStringLiteral("The profile and its settings are removed."),
                                                QString::fromLatin1(c.icon), QString::fromLatin1(c.positive));
        DialogRoute *route = openedTop(1);
        ASSERT_TRUE(route);
        EXPECT_EQ(textOf(item(route, "dialogTitle")), QStringLiteral("Delete profile?"));
        EXPECT_EQ(textOf(item(route, "confirmationMessage")), QStringLiteral("The profile and its settings are removed."));
        EXPECT_EQ(textOf(item(route, "confirmationCancel")), QStringLiteral("Cancel"));
        EXPECT_EQ(textOf(item(route, "confirmationPositive")),
                  *c.positive ? QString::fromLatin1(c.positive) : QStringLiteral("OK"));
        auto *icon = route->view()->findChild<QQuickItem *>(QStringLiteral("confirmationIcon"));
        // The icon item exists exactly when a non-empty icon name was passed, e.g. "delete" yes,
        // "" no.
        EXPECT_EQ(icon != nullptr, *c.icon != 0);
        if (icon) {
            EXPECT_EQ(icon->property("name").toString(), QString::fromLatin1(c.icon));
        }
        if (c.press)
            click(route, c.press);
        else
            key(Qt::Key_Escape);
        EXPECT_EQ(answered(std::move(answer)), c.answer);
    }
}

// The two-argument call passes no icon, so no icon item is expected; the click at (10, 10) lands
// outside the dialog and counts as a no.
TEST_F(ConfirmationDialogs, ATapOutsideIsNo)
{
    setDark(true);
    auto answer = dialogs->showConfirmation(QStringLiteral("Disconnect?"), QStringLiteral("The connection is stopped."));
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->view()->findChild<QQuickItem *>(QStringLiteral("confirmationIcon")), nullptr);
    clickAt(QPointF(10, 10));
    EXPECT_FALSE(answered(std::move(answer)));
}

// Pressing the help button opens the link but leaves the dialog open. Only OK closes it and
// empties the root navigation.
TEST_F(NoActiveProfileDialogs, TheHelpChatOpensAndTheDialogStaysUntilOk)
{
    auto shown = dialogs->showNoActiveProfile();
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(textOf(item(route, "dialogTitle")), QStringLiteral("Choose a profile"));
    EXPECT_TRUE(textOf(item(route, "noActiveProfileMessage")).startsWith(QStringLiteral("Add your Wendrake profile")));
    EXPECT_EQ(textOf(item(route, "noActiveProfileHelp")), QStringLiteral("Open the bot"));
    click(route, "noActiveProfileHelp");
    // The launch is polled for up to 2000 ms and must happen exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->launched.size() == 1; }, 2000));
    EXPECT_EQ(launcher->launched.last(), noActiveProfileHelpUrl().toString());
    EXPECT_FALSE(route->isCompleted());
    click(route, "noActiveProfileOk");
    answered(std::move(shown));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

// The help address must match the localized catalogue entry, and it must use https.
TEST(NoActiveProfileHelp, IsTheAddressTheCataloguesGive)
{
    EXPECT_EQ(noActiveProfileHelpUrl().toString(), L10n::instance()->text(QStringLiteral("dialogs.noActiveProfile.helpBtn.url")));
    EXPECT_EQ(noActiveProfileHelpUrl().scheme(), QStringLiteral("https"));
}

// With no experimental option in use, the notice answers true without opening a route, whatever
// the "don't show again" preference holds.
TEST_F(ExperimentalNotice, NothingIsAskedWhileNoExperimentalOptionIsInUse)
{
    make(false);
    for (const bool dontShow : {false, true}) {
        setDisabled(dontShow);
        EXPECT_TRUE(answered(noticeDialogs->showExperimentalFeatureNotice()));
        EXPECT_TRUE(rootNavKey().routes().isEmpty());
    }
}

// The option is in use, but the stored preference suppresses the notice: the answer is still true
// and no route opens.
TEST_F(ExperimentalNotice, NothingIsAskedOnceTheUserSaidNotAgain)
{
    make(true);
    setDisabled(true);
    EXPECT_TRUE(answered(noticeDialogs->showExperimentalFeatureNotice()));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

// Only Connect lets the connection go ahead. Cancel and Escape answer false, and none of the three
// navigates anywhere.
TEST_F(ExperimentalNotice, ConnectIsTrueCancelAndDismissAreFalse)
{
    make(true);
    struct Case {
        const char *press; // none: Escape
        bool answer;
    };
    const Case cases[] = {{"experimentalNoticeConnect", true}, {"experimentalNoticeCancel", false}, {nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.press ? c.press : "escape");
        auto answer = noticeDialogs->showExperimentalFeatureNotice();
        DialogRoute *route = openedTop(1);
        ASSERT_TRUE(route);
        EXPECT_EQ(textOf(item(route, "dialogTitle")), QStringLiteral("Experimental features in use"));
        EXPECT_EQ(textOf(item(route, "experimentalNoticeConnect")), QStringLiteral("Connect"));
        // The toolkit's own cancel text, in capitals.
        EXPECT_EQ(textOf(item(route, "experimentalNoticeCancel")), QStringLiteral("CANCEL"));
        if (c.press)
            click(route, c.press);
        else
            key(Qt::Key_Escape);
        EXPECT_EQ(answered(std::move(answer)), c.answer);
    }
    EXPECT_TRUE(navigated.isEmpty());
}

// The check row writes the preference in both directions. It also follows changes written
// elsewhere while the dialog is open.
TEST_F(ExperimentalNotice, TheCheckRowWritesThePreferenceAndFollowsIt)
{
    make(true);
    auto answer = noticeDialogs->showExperimentalFeatureNotice();
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    QQuickItem *row = item(route, "experimentalNoticeDisable");
    EXPECT_EQ(textOf(row), QStringLiteral("Don’t show again"));
    EXPECT_FALSE(row->property("checked").toBool());
    click(row);
    // The write is asynchronous, so the stored value is polled rather than read once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return disabled(); }, 2000));
    EXPECT_TRUE(row->property("checked").toBool());
    // The screenshot is taken with the row ticked.
    shoot(QStringLiteral("experimental_notice_light"));
    click(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !disabled(); }, 2000));
    EXPECT_FALSE(row->property("checked").toBool());
    // A change made elsewhere while it is open shows at once.
    setDisabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("checked").toBool(); }, 2000));
    click(route, "experimentalNoticeConnect");
    EXPECT_TRUE(answered(std::move(answer)));
    // Ticked: the next connect asks nothing.
    EXPECT_TRUE(answered(noticeDialogs->showExperimentalFeatureNotice()));
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

// The settings row answers false, so the connection does not start. It also navigates once to
// "settings" and leaves no route open.
TEST_F(ExperimentalNotice, TheSettingsRowClosesWithNoAndOpensTheSettings)
{
    setDark(true);
    make(true);
    auto answer = noticeDialogs->showExperimentalFeatureNotice();
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(textOf(item(route, "experimentalNoticeSettings")), QStringLiteral("Settings"));
    shoot(QStringLiteral("experimental_notice_dark"));
    click(route, "experimentalNoticeSettings");
    EXPECT_FALSE(answered(std::move(answer)));
    EXPECT_EQ(navigated, QStringList{QStringLiteral("settings")});
    EXPECT_TRUE(rootNavKey().routes().isEmpty());
}

// After the root navigation key is detached, no dialog can show. Each call then answers its
// default: confirmation false, the profile hint simply completes, and the experimental notice
// false even though an option is in use.
TEST(NoticesWithoutWindow, AnswerTheirDefaults)
{
    rootNavKey().detach();
    QTemporaryDir dir;
    auto store = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
    ASSERT_TRUE(store);
    ProviderContainer container(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(*store),
        ConfigOptions::hasExperimentalFeatures.overrideWithValue(true),
    });
    auto dialogs = container.read(dialogNotifierProvider);
    EXPECT_FALSE(answered(dialogs->showConfirmation(QStringLiteral("t"), QStringLiteral("m"))));
    answered(dialogs->showNoActiveProfile());
    EXPECT_FALSE(answered(dialogs->showExperimentalFeatureNotice()));
}
