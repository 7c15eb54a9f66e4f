// The five setting dialogs, opened through the dialog service and answered with their buttons.
#include "core/dialog/setting_dialog_logic.h"
#include "dialog_fixture.h"
#include "support/test_support.h"

#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Adds nothing to DialogFixture; each test opens its dialog through the fixture's dialogs.
class SettingDialogs : public DialogFixture {};

} // namespace

// The validator rejects any text containing 'x'. Whether the dialog accepts text is checked only
// when OK is pressed, and the answer comes back trimmed.
TEST_F(SettingDialogs, TextDialogChecksOnOkAndAnswersTrimmed)
{
    const TextValidator noX = [](const QString &text) -> std::optional<QString> {
        if (text.contains(QLatin1Char('x')))
            return QStringLiteral("No x, please");
        return std::nullopt;
    };
    // There is no initial text, so the field starts empty.
    auto answer = dialogs->showSettingText(QStringLiteral("Name"), noX);
    DialogRoute *route = openedTop(1);
    ASSERT_TRUE(route);
    // Empty: refused with the catalogue's text, the dialog stays.
    click(route, "settingTextOk");
    // An empty field is refused before the answer is produced, and the dialog stays open to show
    // the message.
    EXPECT_EQ(textOf(item(route, "settingTextError")), QStringLiteral("Cannot be empty"));
    EXPECT_FALSE(route->isCompleted());
    // The validator's own message.
    click(route, "settingTextField");
    type(QStringLiteral("x"));
    click(route, "settingTextOk");
    EXPECT_EQ(textOf(item(route, "settingTextError")), QStringLiteral("No x, please"));
    click(route, "settingTextField");
    // Backspace removes the 'x', so the final text is "  two words  ". It is accepted and answered
    // as "two words".
    key(Qt::Key_Backspace);
    type(QStringLiteral("  two words  "));
    click(route, "settingTextOk");
    EXPECT_EQ(answered(std::move(answer)), std::optional<QString>(QStringLiteral("two words")));
}

// The third argument pre-fills the field. Cancel and Escape both answer nullopt.
TEST_F(SettingDialogs, TextDialogCancelEscapeAndBlankText)
{
    auto cancelled = dialogs->showSettingText(QStringLiteral("Name"), nullptr, QStringLiteral("kept"));
    DialogRoute *route = openedTop(1);
    EXPECT_EQ(textOf(item(route, "settingTextField")), QStringLiteral("kept"));
    click(route, "settingTextCancel");
    EXPECT_EQ(answered(std::move(cancelled)), std::nullopt);

    auto escaped = dialogs->showSettingText(QStringLiteral("Name"), nullptr);
    openedTop(1);
    key(Qt::Key_Escape);
    EXPECT_EQ(answered(std::move(escaped)), std::nullopt);

    // Spaces pass the empty-text check and come back trimmed to nothing.
    auto blank = dialogs->showSettingText(QStringLiteral("Name"), nullptr);
    route = openedTop(1);
    // "   " is not empty, so it passes. Trimmed, it becomes an empty string inside the optional,
    // which differs from the nullopt that Cancel gives.
    type(QStringLiteral("   "));
    click(route, "settingTextOk");
    EXPECT_EQ(answered(std::move(blank)), std::optional<QString>(QString()));
}

// Several options work together here. digitsOnly filters keystrokes. The validator accepts values
// up to 65535. The formatter fills the field from the initial value 2334, and toInt maps the
// accepted text to the int answer.
TEST_F(SettingDialogs, InputDialogDigitsMappingAndValidatorMessage)
{
    SettingInputOptions<int> options;
    options.digitsOnly = true;
    // validWhen turns the predicate into a validator that reports "Invalid port" when the
    // predicate is false.
    options.validator = validWhen([](const QString &t) { return t.toInt() <= 65535; }, QStringLiteral("Invalid port"));
    options.valueFormatter = [](const int &v) -> std::optional<QString> { return QString::number(v); };
    std::function<std::optional<int>(const QString &)> toInt = [](const QString &t) -> std::optional<int> {
        bool ok = false;
        const int v = t.toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    auto answer = dialogs->showSettingInput<int>(QStringLiteral("Port"), 2334, toInt, options);
    DialogRoute *route = openedTop(1);
    QQuickItem *field = item(route, "settingInputField");
    EXPECT_EQ(textOf(field), QStringLiteral("2334"));
    EXPECT_EQ(textOf(item(route, "settingInputCancel")), QStringLiteral("CANCEL"));
    EXPECT_EQ(textOf(item(route, "settingInputOk")), QStringLiteral("OK"));
    // The field is cleared by setting its property directly, not by typing.
    field->setProperty("text", QString());
    // Letters and line breaks are refused.
    type(QStringLiteral("9a9\n999"));
    // Only the digits of "9a9\n999" get through, giving "99999".
    EXPECT_EQ(textOf(field), QStringLiteral("99999"));
    // 99999 exceeds 65535, so it is refused.
    click(route, "settingInputOk");
    // Refused: the message shows and the dialog stays instead of closing silently.
    EXPECT_EQ(textOf(item(route, "settingInputError")), QStringLiteral("Invalid port"));
    EXPECT_FALSE(route->isCompleted());
    click(route, "settingInputField");
    key(Qt::Key_End);
    // End then Backspace drops the last digit. The text becomes "9999", which passes the validator
    // and maps to 9999.
    key(Qt::Key_Backspace);
    click(route, "settingInputOk");
    EXPECT_EQ(answered(std::move(answer)), std::optional<int>(9999));
}

// With no mapping function, an int dialog answers nullopt even on OK. A QString dialog answers the
// field text as it stands.
TEST_F(SettingDialogs, InputDialogWithoutMappingAnswersOnlyText)
{
    auto number = dialogs->showSettingInput<int>(QStringLiteral("Count"), 3, nullptr);
    DialogRoute *route = openedTop(1);
    click(route, "settingInputOk");
    EXPECT_EQ(answered(std::move(number)), std::nullopt);

    auto text = dialogs->showSettingInput<QString>(QStringLiteral("Host"), QStringLiteral("a.b"), nullptr);
    route = openedTop(1);
    click(route, "settingInputOk");
    EXPECT_EQ(answered(std::move(text)), std::optional<QString>(QStringLiteral("a.b")));
}

// The optional action's label is shown in capitals. Pressing it runs the action once and answers
// the current text. Reset runs onReset once and answers nullopt. The same options and counters
// serve both openings.
TEST_F(SettingDialogs, InputDialogOptionalActionAndReset)
{
    int actions = 0, resets = 0;
    SettingInputOptions<QString> options;
    options.optionalAction = SettingInputOptions<QString>::Action{QStringLiteral("Detect"), [&] { ++actions; }};
    options.onReset = [&] { ++resets; };
    auto viaAction =
        dialogs->showSettingInput<QString>(QStringLiteral("DNS"), QStringLiteral("1.1.1.1"), nullptr, options);
    DialogRoute *route = openedTop(1);
    EXPECT_EQ(textOf(item(route, "settingInputOptional")), QStringLiteral("DETECT"));
    click(route, "settingInputOptional");
    EXPECT_EQ(answered(std::move(viaAction)), std::optional<QString>(QStringLiteral("1.1.1.1")));
    EXPECT_EQ(actions, 1);

    auto viaReset =
        dialogs->showSettingInput<QString>(QStringLiteral("DNS"), QStringLiteral("1.1.1.1"), nullptr, options);
    route = openedTop(1);
    click(route, "settingInputReset");
    EXPECT_EQ(answered(std::move(viaReset)), std::nullopt);
    EXPECT_EQ(resets, 1);
}

// Matching is a case-insensitive substring test. Two or more matches are offered alone. Otherwise
// the typed text comes first, followed by every possible value without repeating it: "x" gives x,
// a, b, while "a" over {a, b} gives a, b.
TEST(InputSuggestions, OffersMatchesOrTheTypedTextFirst)
{
    struct Case {
        QString typed;
        QStringList possible;
        QStringList offered;
    };
    const Case cases[] = {
        {QStringLiteral("x"), {"a", "b"}, {"x", "a", "b"}},
        {QStringLiteral("a"), {"a", "ab", "b"}, {"a", "ab"}},
        {QStringLiteral("a"), {"a", "b"}, {"a", "b"}},
        {QStringLiteral("A"), {"Ab", "cab", "d"}, {"Ab", "cab"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(inputSuggestions(c.typed, c.possible), c.offered);
    }
}

TEST_F(SettingDialogs, InputCompletionOffersAndEnterMovesToOk)
{
    SettingInputOptions<QString> options;
    options.possibleValues = std::vector<QString>{QStringLiteral("https://one"), QStringLiteral("https://two")};
    auto answer = dialogs->showSettingInput<QString>(QStringLiteral("Address"), QString(), nullptr, options);
    DialogRoute *route = openedTop(1);
    type(QStringLiteral("two"));
    // One match only: the typed text first, then every possible value.
    QQuickItem *offer = item(route, "suggestion_2");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->property("modelData").toString(), QStringLiteral("https://two"));
    click(offer);
    EXPECT_EQ(textOf(item(route, "settingInputField")), QStringLiteral("https://two"));
    item(route, "settingInputField")->forceActiveFocus();
    // The first Return only moves focus to OK, and the dialog stays open. The second Return
    // activates OK.
    key(Qt::Key_Return);
    EXPECT_TRUE(item(route, "settingInputOk")->hasActiveFocus());
    EXPECT_FALSE(route->isCompleted());
    key(Qt::Key_Return);
    EXPECT_EQ(answered(std::move(answer)), std::optional<QString>(QStringLiteral("https://two")));
}

// The row of the current value, "Austria (at)" at index 1, starts focused and checked. Down, Down,
// Up lands on index 2, and Return answers that row.
TEST_F(SettingDialogs, PickerFocusesTheSelectedRowAndArrowsMove)
{
    const std::vector<QString> regions{QStringLiteral("Auto"), QStringLiteral("Austria (at)"),
                                       QStringLiteral("Belgium (be)"), QStringLiteral("Canada (ca)")};
    SettingPickerOptions<QString> extra;
    extra.showFlag = true;
    auto answer = dialogs->showSettingPicker<QString>(
        QStringLiteral("Select server region"), regions, QStringLiteral("Austria (at)"), nullptr, [] {}, extra);
    DialogRoute *route = openedTop(1);
    EXPECT_TRUE(item(route, "choice_1")->hasActiveFocus());
    EXPECT_TRUE(item(route, "choice_1")->property("checked").toBool());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_TRUE(item(route, "choice_3")->hasActiveFocus());
    key(Qt::Key_Up);
    EXPECT_TRUE(item(route, "choice_2")->hasActiveFocus());
    key(Qt::Key_Return);
    EXPECT_EQ(answered(std::move(answer)), std::optional<QString>(QStringLiteral("Belgium (be)")));

    // The country code is the text inside the parentheses; a title without parentheses has none.
    EXPECT_EQ(countryCodeOfTitle(QStringLiteral("Austria (at)")), std::optional<QString>(QStringLiteral("at")));
    EXPECT_EQ(countryCodeOfTitle(QStringLiteral("Auto")), std::nullopt);
}

// The picker's reset runs the reset action once and answers nothing. Clicking a row answers that
// row's value by index: choice_2 is 3.
TEST_F(SettingDialogs, PickerResetRunsTheActionAndAnswersNothing)
{
    int resets = 0;
    const std::vector<int> options{1, 2, 3};
    std::function<QString(const int &)> label = [](const int &v) { return QStringLiteral("Option %1").arg(v); };
    auto answer = dialogs->showSettingPicker<int>(QStringLiteral("Pick"), options, 2, label, [&] { ++resets; });
    DialogRoute *route = openedTop(1);
    click(route, "settingPickerReset");
    EXPECT_EQ(answered(std::move(answer)), std::nullopt);
    EXPECT_EQ(resets, 1);

    auto clicked = dialogs->showSettingPicker<int>(QStringLiteral("Pick"), options, 2, label, [] {});
    route = openedTop(1);
    click(route, "choice_2");
    EXPECT_EQ(answered(std::move(clicked)), std::optional<int>(3));
}

// The arguments are the current value 30, the default 20 and labels keyed by the value's text.
// Reset answers the default, a tap outside answers nullopt, and a row answers its own value.
TEST_F(SettingDialogs, RadioLabelsResetToDefaultAndDismissal)
{
    const std::vector<int> values{10, 20, 30};
    const QMap<QString, QString> labels{{QStringLiteral("10"), QStringLiteral("Ten")},
                                        {QStringLiteral("20"), QStringLiteral("Twenty")}};
    auto reset = dialogs->showSettingRadio<int>(QStringLiteral("Interval"), values, 30, 20, labels);
    DialogRoute *route = openedTop(1);
    // The label is read from the first child of the row's content item that has a wrapMode
    // property, which is where the row's text is shown.
    const auto labelOf = [&](const char *row) {
        for (QQuickItem *child : item(route, row)->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (child->metaObject()->indexOfProperty("wrapMode") >= 0)
                return child->property("text").toString();
        }
        return QString();
    };
    EXPECT_EQ(labelOf("choice_0"), QStringLiteral("Ten"));
    // No entry in the map: the value's text form.
    EXPECT_EQ(labelOf("choice_2"), QStringLiteral("30"));
    // The current value's row, 30 at index 2, starts focused.
    EXPECT_TRUE(item(route, "choice_2")->hasActiveFocus());
    click(route, "settingRadioReset");
    EXPECT_EQ(answered(std::move(reset)), std::optional<int>(20));

    auto dismissed = dialogs->showSettingRadio<int>(QStringLiteral("Interval"), values, 30, 20, labels);
    openedTop(1);
    // The point (10, 590) is assumed to lie outside the dialog's area.
    clickAt(QPointF(10, 590)); // outside the dialog
    EXPECT_EQ(answered(std::move(dismissed)), std::nullopt);

    auto chosen = dialogs->showSettingRadio<int>(QStringLiteral("Interval"), values, 30, 20, labels);
    route = openedTop(1);
    click(route, "choice_0");
    EXPECT_EQ(answered(std::move(chosen)), std::optional<int>(10));
}

// Rows are named protocol_<name>. A protocol missing from the labels map shows its plain name,
// e.g. "dns".
TEST_F(SettingDialogs, CheckboxTogglesAndStartsFromTheCallersSelection)
{
    const std::vector<config::Protocol> selected{config::tls, config::quic};
    const QMap<QString, QString> labels{{QStringLiteral("tls"), QStringLiteral("TLS")}};
    auto answer = dialogs->showSettingCheckbox(selected, labels, QStringLiteral("Protocols"));
    DialogRoute *route = openedTop(1);
    EXPECT_EQ(textOf(item(route, "protocol_tls")), QStringLiteral("TLS"));
    EXPECT_EQ(textOf(item(route, "protocol_dns")), QStringLiteral("dns"));
    EXPECT_TRUE(item(route, "protocol_quic")->property("checked").toBool());
    click(route, "protocol_tls");
    EXPECT_FALSE(item(route, "protocol_tls")->property("checked").toBool());
    click(route, "protocol_tls");
    // tls is unticked and ticked again, then dns is ticked. The answer lists quic, tls, dns, in
    // the order each ended up ticked, not in the caller's order.
    click(route, "protocol_dns");
    click(route, "settingCheckboxDone");
    const auto done = answered(std::move(answer));
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, (std::vector<config::Protocol>{config::quic, config::tls, config::dns}));

    // Every opening starts from the caller's selection again.
    auto cancelled = dialogs->showSettingCheckbox(selected, labels, QStringLiteral("Protocols"));
    route = openedTop(1);
    EXPECT_TRUE(item(route, "protocol_tls")->property("checked").toBool());
    EXPECT_FALSE(item(route, "protocol_dns")->property("checked").toBool());
    // The http tick is thrown away, because Cancel answers nullopt.
    click(route, "protocol_http");
    click(route, "settingCheckboxCancel");
    EXPECT_EQ(answered(std::move(cancelled)), std::nullopt);
}
