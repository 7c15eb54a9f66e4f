// The profile sort chooser, the closing-action chooser, a free profile's consent and the deep
// search question.
#include "core/dialog/consent_text.h"
#include "core/preferences/general_preferences.h"
#include "core/preferences/preferences_store.h"
#include "dialog_fixture.h"
#include "features/profile/notifier/profiles_sort_notifier.h"
#include "preferences/preferences_fixture.h"
#include "support/recording_launcher.h"

#include <QTemporaryDir>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Uses a container with a real preference store, separate from the fixture's, so the sort choice
// written by the dialog can be read back with stored().
class SortProfiles : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        auto store = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(store);
        sorted = std::make_unique<ProviderContainer>(std::vector<Override>{sharedPreferencesProvider.overrideWithValue(*store)});
        sortDialogs = sorted->read(dialogNotifierProvider);
    }
    void TearDown() override
    {
        DialogFixture::TearDown();
        sortDialogs.reset();
        sorted.reset();
    }
    // Reads the stored sort choice from the same container the dialog writes to.
    ProfilesSortChoice stored() { return sorted->read(Preferences::profilesSort)->state(); }

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> sorted;
    std::shared_ptr<DialogNotifier> sortDialogs;
};

// The launcher is set after the base SetUp and cleared before the base TearDown, so opened links
// collect in launcher->launched for this fixture only.
class ConsentDialogs : public DialogFixture {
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

// Both fixtures add nothing to DialogFixture and use its dialogs.
class ClosingActions : public DialogFixture {};
class DeepSearch : public DialogFixture {};

} // namespace

// The dialog opens with lastUpdate current. Clicking another key switches to that key in its own
// default direction: name ascending, lastUpdate descending. Clicking the current key flips the
// direction, and the dialog stays open throughout.
TEST_F(SortProfiles, TheOtherKeyChangesTheSortTheCurrentOneFlipsIt)
{
    auto shown = sortDialogs->showSortProfiles();
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(textOf(item(route, "dialogTitle")), QStringLiteral("Sort by"));
    EXPECT_EQ(textOf(item(route, "sortRow_lastUpdate")), QStringLiteral("Recently updated"));
    EXPECT_EQ(textOf(item(route, "sortRow_name")), QStringLiteral("Alphabetically"));
    EXPECT_EQ(textOf(item(route, "sortDirection_lastUpdate")), QStringLiteral("Newest first"));
    EXPECT_TRUE(item(route, "sortRow_lastUpdate")->property("highlighted").toBool());
    shoot(QStringLiteral("sort_profiles_light"));

    struct Step {
        const char *row;
        ProfilesSortChoice after;
        const char *direction; // of the row now current
    };
    const Step steps[] = {
        {"sortRow_name", {ProfilesSort::name, SortMode::ascending}, "A → Z"},
        {"sortRow_name", {ProfilesSort::name, SortMode::descending}, "Z → A"},
        {"sortRow_lastUpdate", {ProfilesSort::lastUpdate, SortMode::descending}, "Newest first"},
        {"sortRow_lastUpdate", {ProfilesSort::lastUpdate, SortMode::ascending}, "Oldest first"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.row);
        click(route, step.row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored() == step.after; }, 2000));
        // The direction label that changes belongs to the row that is now current, so its object
        // name is built from the key after the click.
        const QString key = step.after.by == ProfilesSort::name ? QStringLiteral("name") : QStringLiteral("lastUpdate");
        const QByteArray directionName = ("sortDirection_" + key).toLatin1();
        EXPECT_TRUE(QTest::qWaitFor([&] { return textOf(item(route, directionName.constData())) == QString::fromUtf8(step.direction); }, 2000));
        EXPECT_FALSE(route->isCompleted()) << "the dialog stays open";
    }
    // Checks the key under which the choice is stored.
    EXPECT_EQ(sorted->read(Preferences::profilesSort)->entry().key(), QStringLiteral("profiles_sort"));
    key(Qt::Key_Escape);
    answered(std::move(shown));
}

// Switching keys does not carry the previous mode over. name descending becomes lastUpdate
// descending because that is lastUpdate's default, not because the mode is kept.
TEST_F(SortProfiles, TheNotifierChoosesTheDirectionOfANewKey)
{
    auto sort = sorted->read(profilesSortNotifierProvider);
    answered(sort->changeSort(ProfilesSort::name));
    EXPECT_EQ(sort->state(), (ProfilesSortChoice{ProfilesSort::name, SortMode::ascending}));
    answered(sort->toggleMode());
    EXPECT_EQ(sort->state(), (ProfilesSortChoice{ProfilesSort::name, SortMode::descending}));
    answered(sort->changeSort(ProfilesSort::lastUpdate));
    EXPECT_EQ(sort->state(), (ProfilesSortChoice{ProfilesSort::lastUpdate, SortMode::descending}));
}

// The current action, hide, sits at index 1 and has the focus. Down moves to Exit and Return
// chooses it; Escape answers nullopt.
TEST_F(ClosingActions, ARowIsTheAnswerDismissingIsNone)
{
    setDark(true);
    auto chosen = dialogs->showActionAtClosing(ActionsAtClosing::hide);
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(textOf(item(route, "dialogTitle")), QStringLiteral("When closing the window"));
    EXPECT_EQ(route->view()->property("labels").toStringList(),
              (QStringList{QStringLiteral("Ask each time"), QStringLiteral("Hide"), QStringLiteral("Exit")}));
    EXPECT_EQ(route->view()->property("selectedIndex").toInt(), 1);
    shoot(QStringLiteral("actions_at_closing_dark"));
    // The current row has the focus; the arrow keys move it, Enter chooses.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(answered(std::move(chosen)), ActionsAtClosing::exit);

    auto dismissed = dialogs->showActionAtClosing(ActionsAtClosing::ask);
    ASSERT_TRUE(openedTop(1));
    key(Qt::Key_Escape);
    EXPECT_EQ(answered(std::move(dismissed)), std::nullopt);
}

// A label and a parenthesised address are joined only when whitespace separates them, newline and
// tab included, and the address is http or https. Text that is already joined, or that carries any
// other scheme, is left as it is.
TEST(ConsentText, OnlyALabelFollowedBySpaceAndAWebAddressIsJoined)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"Read [the terms] (https://free.example/terms).", "Read [the terms](https://free.example/terms)."},
        {"[a]\n\t (http://x.example)", "[a](http://x.example)"},
        {"[a](https://x.example)", "[a](https://x.example)"},
        {"[a] (see below)", "[a] (see below)"},
        {"[a] (ftp://x.example)", "[a] (ftp://x.example)"},
        {"[a] (javascript:alert(1))", "[a] (javascript:alert(1))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(consentMarkdown(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    // Input of 2M characters is cut to consentLimit characters.
    EXPECT_EQ(consentMarkdown(QString(2 * 1024 * 1024, u'a')).size(), consentLimit);
    EXPECT_TRUE(consentLinkOpens(QUrl(QStringLiteral("https://free.example/terms"))));
    EXPECT_TRUE(consentLinkOpens(QUrl(QStringLiteral("HTTP://free.example"))));
    for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "wendrake://import/x", "mailto:a@b.c",
                                "tos", "https://"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(consentLinkOpens(QUrl(QString::fromLatin1(refused))));
    }
}

TEST_F(ConsentDialogs, AWebLinkOpensOthersAreOnlyLoggedAndContinueConsents)
{
    LogCapture log;
    auto consent = dialogs->showFreeProfileConsent(
        QStringLiteral("**Free profile**\n\nBy continuing you accept [the terms] (https://free.example/terms) and "
                       "[the local file](file:///etc/passwd)."),
        QStringLiteral("Free profile terms"));
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(textOf(item(route, "dialogTitle")), QStringLiteral("Free profile terms"));
    QQuickItem *body = item(route, "freeProfileConsentText");
    EXPECT_EQ(body->property("textFormat").toInt(), Qt::MarkdownText);
    shoot(QStringLiteral("free_profile_consent_light"));
    // Both links are links of the rendered text; only the web address leaves the program.
    QStringList links;
    // The body is scanned on a 3-pixel grid. Each distinct link is clicked once at the first point
    // where it is found, so the list follows reading order.
    for (qreal y = 2; y < body->height(); y += 3)
        for (qreal x = 2; x < body->width(); x += 3) {
            QString link;
            QMetaObject::invokeMethod(body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (!link.isEmpty() && !links.contains(link)) {
                links << link;
                clickAt(body->mapToScene(QPointF(x, y)));
            }
        }
    // The file link is still a link in the rendered text. It is the click handling that refuses
    // it.
    EXPECT_EQ(links, (QStringList{QStringLiteral("https://free.example/terms"), QStringLiteral("file:///etc/passwd")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->launched.size() == 1; }, 2000));
    EXPECT_EQ(launcher->launched, QStringList{QStringLiteral("https://free.example/terms")});
    // The log records only the refused scheme, never the path.
    EXPECT_TRUE(log.has(QStringLiteral("consent link not opened, scheme [file]")));
    EXPECT_FALSE(log.has(QStringLiteral("/etc/passwd")));
    // Clicking links does not close the dialog; only Continue consents.
    EXPECT_FALSE(route->isCompleted());
    click(route, "freeProfileConsentContinue");
    EXPECT_TRUE(answered(std::move(consent)));

    auto cancelled = dialogs->showFreeProfileConsent(QStringLiteral("terms"), QStringLiteral("t"));
    ASSERT_TRUE(openedTop(1));
    click(openedTop(1), "freeProfileConsentCancel");
    EXPECT_FALSE(answered(std::move(cancelled)));
    auto dismissed = dialogs->showFreeProfileConsent(QStringLiteral("terms"), QStringLiteral("t"));
    ASSERT_TRUE(openedTop(1));
    key(Qt::Key_Escape);
    EXPECT_FALSE(answered(std::move(dismissed)));
}

TEST_F(ConsentDialogs, AMegabyteOfTermsStillOpens)
{
    // The view receives the terms cut to consentLimit characters.
    auto consent = dialogs->showFreeProfileConsent(QString(1024 * 1024, u'x'), QStringLiteral("Long"));
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->view()->property("consent").toString().size(), consentLimit);
    key(Qt::Key_Escape);
    EXPECT_FALSE(answered(std::move(consent)));
}

TEST_F(DeepSearch, DeepSearchIsTrueNotNowAndDismissAreFalse)
{
    struct Case {
        const char *press;
        bool answer;
    };
    const Case cases[] = {{"deepSearchStart", true}, {"deepSearchNotNow", false}, {nullptr, false}};
    // The screenshot is taken only on the first case.
    bool shot = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.press ? c.press : "escape");
        auto answer = dialogs->showDeepSearch(QStringLiteral("🇩🇪 Frankfurt 3"));
        DialogRoute *route = openedTop(1);
        ASSERT_TRUE(route);
        EXPECT_EQ(textOf(item(route, "dialogTitle")), QStringLiteral("Keep searching?"));
        EXPECT_TRUE(textOf(item(route, "deepSearchMessage")).startsWith(QStringLiteral("🇩🇪 Frankfurt 3 looked for a way through")));
        EXPECT_EQ(textOf(item(route, "deepSearchStart")), QStringLiteral("Deep search"));
        EXPECT_EQ(textOf(item(route, "deepSearchNotNow")), QStringLiteral("Not now"));
        if (!shot) {
            shoot(QStringLiteral("deep_search_light"));
            shot = true;
        }
        if (c.press)
            click(route, c.press);
        else
            key(Qt::Key_Escape);
        EXPECT_EQ(answered(std::move(answer)), c.answer);
    }
}

// A container with no overrides and a detached navigation key: every dialog returns without
// showing, with nullopt or false where it has an answer.
TEST(ShellDialogsWithoutWindow, AnswerTheirDefaults)
{
    rootNavKey().detach();
    ProviderContainer container;
    auto dialogs = container.read(dialogNotifierProvider);
    answered(dialogs->showSortProfiles());
    answered(dialogs->showWindowClosing());
    EXPECT_EQ(answered(dialogs->showActionAtClosing(ActionsAtClosing::ask)), std::nullopt);
    EXPECT_FALSE(answered(dialogs->showFreeProfileConsent(QStringLiteral("x"), QStringLiteral("y"))));
    EXPECT_FALSE(answered(dialogs->showDeepSearch(QStringLiteral("x"))));
}
