// The text view's lines: each edit a field hands over, the text it leaves, where the cursor goes,
// and the list signals a view relies on.
#include "features/profile/details/json_editor/json_editor_model.h"
#include "features/profile/details/json_editor/json_line_model.h"

#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <functional>
#include <gtest/gtest.h>

namespace wendrake {
namespace {

TEST(JsonLineModel, SplitsAtLineBreaks)
{
    // An empty text is still one empty line. "\r\n" splits like "\n", and a trailing break leaves
    // an empty last line.
    EXPECT_EQ(JsonLineModel::split(QString()), QStringList{QString()});
    EXPECT_EQ(JsonLineModel::split(QStringLiteral("a\r\nb\n")), (QStringList{"a", "b", ""}));
    JsonLineModel lines;
    lines.setText(QStringLiteral("{\n  \"k\": 1\n}"));
    EXPECT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.data(lines.index(1), JsonLineModel::LineRole).toString(), "  \"k\": 1");
    // Worked value: two spaces, the quoted key (3), the colon, a space and the digit make 8.
    EXPECT_EQ(lines.longestLine(), 8);
    lines.setLines({});
    EXPECT_EQ(lines.rowCount(), 1) << "there is always a line to type into";
}

// `edit` applies one field edit and returns the cursor as (column, row). `edited` says whether
// exactly one edited signal is expected.
struct Edit {
    const char *name;
    const char *before;
    std::function<QPoint(JsonLineModel &)> edit; // the cursor the edit gives
    const char *after;
    QPoint cursor;
    bool edited = true;
};

TEST(JsonLineModel, EditsOfTheFields)
{
    // breakLine takes a row and two columns in either order, removes the text between them and
    // returns the new column; the test adds the row. Each new line repeats the indentation before
    // the break, so the cursor lands after it. replace returns the whole (column, row) cursor: for
    // example, "keep [drop] keep" with columns 5–11 replaced by "new" ends at column 5 + 3 = 8.
    const std::vector<Edit> edits{
        {"typing", "{\n  \"a\": 1\n}", [](JsonLineModel &l) { l.setLine(1, "  \"a\": 12"); return QPoint(); },
         "{\n  \"a\": 12\n}", {}},
        {"the same text again", "a\nb", [](JsonLineModel &l) { l.setLine(1, "b"); return QPoint(); }, "a\nb", {}, false},
        {"Enter keeps the indentation", "{\n  \"a\": 1, \"b\": 2\n}",
         [](JsonLineModel &l) { return QPoint(l.breakLine(1, 9, 10), 2); }, "{\n  \"a\": 1,\n  \"b\": 2\n}", {2, 2}},
        {"Enter inside the indentation", "    x", [](JsonLineModel &l) { return QPoint(l.breakLine(0, 2, 2), 1); },
         "  \n    x", {2, 1}},
        {"Enter over a selection", "abcdef", [](JsonLineModel &l) { return QPoint(l.breakLine(0, 4, 2), 1); },
         "ab\nef", {0, 1}},
        {"Enter at the end", "[\n  1", [](JsonLineModel &l) { return QPoint(l.breakLine(1, 3, 3), 2); },
         "[\n  1\n  ", {2, 2}},
        {"Backspace at a line's start", "ab\ncd\nef", [](JsonLineModel &l) { return QPoint(l.joinWithPrevious(1), 0); },
         "abcd\nef", {2, 0}},
        {"Backspace on the first line", "ab\ncd", [](JsonLineModel &l) { return QPoint(l.joinWithPrevious(0), 0); },
         "ab\ncd", {-1, 0}, false},
        {"a paste of three lines", "head tail",
         [](JsonLineModel &l) { return l.replace(0, 5, 5, "x\r\ny\nz"); }, "head x\ny\nztail", {1, 2}},
        {"a paste over a selection", "keep [drop] keep",
         [](JsonLineModel &l) { return l.replace(0, 5, 11, "new"); }, "keep new keep", {8, 0}},
        {"a selection past the line's end", "abc", [](JsonLineModel &l) { return l.replace(0, 1, 99, "Z"); }, "aZ", {2, 0}},
        {"an empty paste", "abc", [](JsonLineModel &l) { return l.replace(0, 1, 1, ""); }, "abc", {1, 0}, false},
        {"a row that is gone", "abc", [](JsonLineModel &l) { return l.replace(5, 0, 0, "x"); }, "abc", {0, 0}, false},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        JsonLineModel lines;
        lines.setText(QString::fromUtf8(e.before));
        // Each case gets a fresh model and tester, so a broken signal sequence in one case cannot
        // spill into the next.
        QAbstractItemModelTester tester(&lines, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy edited(&lines, &JsonLineModel::edited);
        QSignalSpy resets(&lines, &QAbstractItemModel::modelReset);
        EXPECT_EQ(e.edit(lines), e.cursor);
        EXPECT_EQ(lines.text(), QString::fromUtf8(e.after));
        EXPECT_EQ(edited.size(), e.edited ? 1 : 0);
        // Edits must use row signals rather than a reset, which would rebuild every visible field.
        EXPECT_EQ(resets.size(), 0) << "the fields in sight stay";
        int longest = 0;
        for (const QString &line : lines.lines())
            longest = std::max(longest, int(line.size()));
        // longestLine may stay above the true maximum after a line shrinks, but never below it.
        EXPECT_GE(lines.longestLine(), longest);
    }
}

TEST(JsonLineModel, PasteTakesTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard);
    clipboard->setText(QStringLiteral("\"x\": 1,\n\"y\": 2"));
    JsonLineModel lines;
    lines.setText(QStringLiteral("{\n}"));
    // The two-line clipboard text goes in at column 1. The cursor ends after `"y": 2`, at column 6
    // of row 1.
    EXPECT_EQ(lines.paste(0, 1, 1), QPoint(6, 1));
    EXPECT_EQ(lines.text(), "{\"x\": 1,\n\"y\": 2\n}");
}

// Edits of the lines start the editor's parse pause, like a text typed as a whole.
TEST(JsonLineModel, LineEditsAreParsedByTheEditor)
{
    JsonEditorModel model;
    QStringList reports;
    model.setOnChanged([&](QString text) { reports << text; });
    ASSERT_TRUE(test::run(model.load(QStringLiteral(R"({"outbounds": [{"tag": "a"}], "endpoints": []})"))));
    model.setEditor(QStringLiteral("text"));
    test::run(model.settle());
    JsonLineModel *lines = model.lines();
    // The tag line is found by its text, which has a six-space indent in the text view layout.
    const int tagLine = int(lines->lines().indexOf(QStringLiteral("      \"tag\": \"a\"")));
    ASSERT_GE(tagLine, 0) << lines->text().toStdString();
    // Column 16 is the end of that line, so a comma and a new member line are inserted after it.
    const QPoint end = lines->replace(tagLine, 16, 16, QStringLiteral(",\n      \"server\": \"b\""));
    EXPECT_EQ(end.y(), tagLine + 1);
    // The line edit queues the same parse pause as editText.
    EXPECT_TRUE(model.hasPendingChange());
    ASSERT_TRUE(model.fireChangeTimer());
    test::run(model.settle());
    EXPECT_FALSE(model.parseError());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(model.document()["outbounds"][0]["server"], "b");

    lines->joinWithPrevious(1);
    lines->setLine(0, QStringLiteral("{{"));
    ASSERT_TRUE(model.fireChangeTimer());
    test::run(model.settle());
    EXPECT_TRUE(model.parseError());
    EXPECT_EQ(reports.size(), 1);
}

} // namespace
} // namespace wendrake
