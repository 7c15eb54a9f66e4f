// The editor's list model without a window: rows, expansion, edits through the row menus, the type
// of edited values, the change reports, the text view and search. Timers are fired by the tests.
#include "features/profile/details/editable_config.h"
#include "features/profile/details/json_editor/json_editor_model.h"

#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using J = JsonDocument;
using test::run;

// Three outbounds, the first with a nested tls object, and an empty endpoints list. When opened,
// the visible rows are the root, both lists and the three outbounds: six in all.
const char *kDocument = R"({"outbounds": [
    {"type": "vless", "tag": "de-1", "server": "1.2.3.4", "server_port": 443, "uuid": "5",
     "tls": {"enabled": true, "server_name": "a.example"}},
    {"type": "trojan", "tag": "nl-2", "password": "123456"},
    {"type": "ss", "method": "none"}
], "endpoints": []})";

// Each test starts from kDocument. Change reports are collected as texts, and model resets are
// counted so that TearDown can fail any test that rebuilt the list.
class JsonEditorModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setOnChanged([this](QString text) { reports << text; });
        // The load is run to its end before the tester and the reset counter are attached, so only
        // the test's own changes are checked.
        ASSERT_TRUE(run(model.load(QString::fromUtf8(kDocument))));
        tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    void TearDown() override { EXPECT_EQ(resets, 0) << "the list is updated by diffs only"; }

    QString at(int row, JsonEditorModel::Role role) const { return model.data(model.index(row), role).toString(); }
    // Tests treat a negative row as a path with no visible row, for example inside a collapsed
    // object.
    int row(const char *pathText) const { return model.rowOf(QString::fromLatin1(pathText)); }
    QStringList keys() const
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << at(i, JsonEditorModel::PathTextRole);
        return out;
    }
    // Keeps only entries of type "item" and drops entries of any other type, so the lists below
    // compare just the values an entry hands to select().
    QStringList menuValues(int r) const
    {
        QStringList out;
        for (const QVariant &e : model.menuEntries(r))
            if (e.toMap().value("type") == "item")
                out << e.toMap().value("value").toString();
        return out;
    }
    // Parses the latest report, which is the whole document text; it gives an empty document when
    // nothing was reported.
    J reported() const { return reports.isEmpty() ? J() : J::parse(reports.constLast().toStdString()); }

    JsonEditorModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList reports;
    int resets = 0;
};

TEST_F(JsonEditorModelTest, OpensWithTheListsExpandedAndTheProxiesCollapsed)
{
    EXPECT_EQ(keys(), (QStringList{"[config]", "[config, outbounds]", "[config, outbounds, 0]", "[config, outbounds, 1]",
                                   "[config, outbounds, 2]", "[config, endpoints]"}));
    // A collapsed outbound is summed up by its type and tag; an expanded list shows its length.
    EXPECT_EQ(at(2, JsonEditorModel::SummaryRole), "{vless [de-1]}");
    EXPECT_EQ(at(1, JsonEditorModel::SummaryRole), "[3]");
    EXPECT_EQ(at(2, JsonEditorModel::KeyRole), "0");
    // A list element's key is its index and cannot be renamed.
    EXPECT_FALSE(model.data(model.index(2), JsonEditorModel::KeyEditableRole).toBool());

    model.toggle(row("[config, outbounds, 0]"));
    // Outbound 0 has six members, from type through tls.
    EXPECT_EQ(model.rowCount(), 6 + 6);
    EXPECT_EQ(at(row("[config, outbounds, 0, server_port]"), JsonEditorModel::ValueRole), "443");
    model.toggle(row("[config, outbounds, 0]"));
    EXPECT_EQ(model.rowCount(), 6);

    model.expandAll();
    run(model.settle());
    // Worked count: the 6 base rows, plus 6 members of outbound 0, 2 of its tls, 3 of outbound 1
    // and 2 of outbound 2, gives 19; the empty endpoints list adds none.
    EXPECT_EQ(model.rowCount(), 6 + 6 + 2 + 3 + 2);
    EXPECT_TRUE(model.expanded().contains("[config, outbounds, 0, tls]"));
    model.collapseAll();
    // Collapsing everything also collapses the root, leaving one row.
    EXPECT_EQ(keys(), QStringList{"[config]"});
}

TEST_F(JsonEditorModelTest, MenusByKindAndKeyPath)
{
    // The root row offers no menu.
    EXPECT_TRUE(model.menuEntries(0).isEmpty());
    // The proxy lists offer only the templates, and no Delete.
    const QStringList proxies = menuValues(row("[config, outbounds]"));
    // Eighteen entries, as many as the outbound template names counted in the templates test.
    EXPECT_EQ(proxies.size(), 18);
    EXPECT_FALSE(proxies.contains("delete"));
    // Option blocks come first, named by the dotted key path and the block name joined by three
    // underscores.
    EXPECT_EQ(menuValues(row("[config, outbounds, 0]")).mid(0, 3),
              (QStringList{"config.outbounds___tls fragment (dialer)", "config.outbounds___multiplex",
                           "config.outbounds___reality"}));
    // From index 10 on: the five value kinds a new member can take, then delete.
    EXPECT_EQ(menuValues(row("[config, outbounds, 0]")).mid(10),
              (QStringList{"string", "num", "bool", "map", "list", "delete"}));
    model.toggle(row("[config, outbounds, 0]"));
    EXPECT_EQ(menuValues(row("[config, outbounds, 0, tls]")),
              (QStringList{"config.outbounds.tls___fragment", "config.outbounds.tls___utls", "string", "num", "bool",
                           "map", "list", "delete"}));
    // A plain text member offers nothing but delete.
    EXPECT_EQ(menuValues(row("[config, outbounds, 0, server]")), QStringList{"delete"});
}

TEST_F(JsonEditorModelTest, RenameAddDeleteAndOptionBlocks)
{
    // Expanded so that its members have rows to address.
    model.toggle(row("[config, outbounds, 0]"));
    // Taking a key the object holds would drop that member: refused, nothing reported.
    EXPECT_FALSE(model.renameKey(row("[config, outbounds, 0, uuid]"), "server"));
    // fireChangeTimer reports whether a change was waiting, so false shows the refused rename
    // queued nothing.
    EXPECT_FALSE(model.fireChangeTimer());
    // A key that reads as a number stays text, and the member moves to the end.
    EXPECT_TRUE(model.renameKey(row("[config, outbounds, 0, uuid]"), "123"));
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    const J first = reported()["outbounds"][0];
    std::string lastKey;
    for (auto it = first.begin(); it != first.end(); ++it)
        lastKey = it.key();
    EXPECT_EQ(lastKey, "123");
    EXPECT_EQ(first["123"], "5");
    EXPECT_FALSE(first.contains("uuid"));

    // Two new members before the first got its key: both are kept, each with a key field open.
    model.select(row("[config, outbounds, 0, tls]"), "map");
    model.select(row("[config, outbounds, 0, tls]"), "string");
    const int firstNew = row("[config, outbounds, 0, tls, new_key_added]");
    ASSERT_GE(firstNew, 0);
    EXPECT_TRUE(model.data(model.index(firstNew), JsonEditorModel::PendingKeyRole).toBool());
    EXPECT_EQ(at(firstNew, JsonEditorModel::KeyRole), "");
    ASSERT_GE(row("[config, outbounds, 0, tls, new_key_added_2]"), 0);
    // An empty key is accepted, and the map member keeps it.
    EXPECT_TRUE(model.renameKey(firstNew, ""));
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    const J tlsObject = reported()["outbounds"][0]["tls"];
    EXPECT_EQ(tlsObject[""], J::object());
    EXPECT_EQ(tlsObject["new_key_added_2"], "");

    // A block replaces members of its names whole.
    model.select(row("[config, outbounds, 0]"), "config.outbounds___reality");
    model.select(row("[config, outbounds, 0]"), "config.outbounds___tls fragment (dialer)");
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    const J blocked = reported()["outbounds"][0];
    EXPECT_TRUE(blocked["tls"]["reality"]["enabled"].get<bool>());
    // The block replaced the whole tls object, so the member added to it earlier is gone.
    EXPECT_FALSE(blocked["tls"].contains("new_key_added_2"));
    EXPECT_EQ(blocked["tcp_fast_open"], false);
    EXPECT_EQ(blocked["tls_fragment"]["size"], "1-10");

    // Delete removes by index in a list; a template is appended to the proxies.
    model.select(row("[config, outbounds, 1]"), "delete");
    // Deleting index 1 and appending a template leaves vless, ss, vless.
    model.select(row("[config, outbounds]"), "vless");
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    const J list = reported()["outbounds"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]["type"], "ss");
    EXPECT_EQ(list[2]["type"], "vless");
    // The proxy list itself can not be deleted.
    model.select(row("[config, outbounds]"), "delete");
    EXPECT_GE(row("[config, outbounds]"), 0);
}

TEST_F(JsonEditorModelTest, EditedValuesKeepTheirTypeAndClicksReportNothing)
{
    model.expandAll();
    run(model.settle());
    // Each typed text is trimmed. It becomes a number only when the member already held a number
    // and the text reads as one; text members stay text even when all digits.
    const struct {
        const char *path;
        const char *typed;
        J stored;
    } cases[] = {
        {"[config, outbounds, 0, uuid]", "0123", J("0123")},             // a text stays text
        {"[config, outbounds, 1, password]", "654321", J("654321")},     // a numeric password too
        {"[config, outbounds, 0, server_port]", " 8443 ", J(8443)},      // a number stays a number
        {"[config, outbounds, 0, server]", " 5.6.7.8 ", J("5.6.7.8")},   // trimmed
    };
    for (const auto &c : cases) {
        const int r = row(c.path);
        ASSERT_GE(r, 0) << c.path;
        model.commitValue(r, QString::fromLatin1(c.typed));
    }
    // Four edits, one timer, one report.
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    const J document = reported();
    EXPECT_EQ(document["outbounds"][0]["uuid"], J("0123"));
    EXPECT_EQ(document["outbounds"][1]["password"], J("654321"));
    EXPECT_EQ(document["outbounds"][0]["server_port"], J(8443));
    EXPECT_EQ(document["outbounds"][0]["server"], J("5.6.7.8"));

    // Clicked and left with the same text: no report, the type as it was.
    reports.clear();
    model.commitValue(row("[config, outbounds, 0, server_port]"), "8443");
    model.commitValue(row("[config, outbounds, 0, uuid]"), "0123");
    // Committing the text a field already shows is not a change: nothing is queued.
    EXPECT_FALSE(model.fireChangeTimer());
    EXPECT_TRUE(reports.isEmpty());
    // A number edited to something else than a number becomes text rather than being lost.
    model.commitValue(row("[config, outbounds, 0, server_port]"), "1-10");
    model.setBool(row("[config, outbounds, 0, tls, enabled]"), false);
    model.chooseValue(row("[config, outbounds, 2, method]"), "aes-128-gcm");
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    EXPECT_EQ(reported()["outbounds"][0]["server_port"], J("1-10"));
    EXPECT_EQ(reported()["outbounds"][0]["tls"]["enabled"], J(false));
    EXPECT_EQ(reported()["outbounds"][2]["method"], J("aes-128-gcm"));
    // The three edits since the clear come out as one report.
    EXPECT_EQ(reports.size(), 1) << "the later of close changes is the one reported";
}

TEST_F(JsonEditorModelTest, EnumeratedValuesOfferTheirChoicesWithAnUnknownValueFirst)
{
    model.expandAll();
    run(model.settle());
    const QStringList type = model.data(model.index(row("[config, outbounds, 2, type]")), JsonEditorModel::ChoicesRole).toStringList();
    // The type list starts with the current value "ss" and holds 23 choices.
    EXPECT_EQ(type.first(), "ss");
    EXPECT_EQ(type.size(), 23);
    const QStringList method = model.data(model.index(row("[config, outbounds, 2, method]")), JsonEditorModel::ChoicesRole).toStringList();
    // The method list starts with an empty entry, and the hint names the key.
    EXPECT_EQ(method.first(), "");
    EXPECT_EQ(at(row("[config, outbounds, 2, method]"), JsonEditorModel::ChoiceHintRole), "Select .method");
    // A member without fixed choices gives a null value for this role.
    EXPECT_TRUE(model.data(model.index(row("[config, outbounds, 0, server]")), JsonEditorModel::ChoicesRole).isNull());
}

TEST_F(JsonEditorModelTest, TextViewParsesAfterItsPauseAndFormatRestores)
{
    model.setEditor("text");
    run(model.settle());
    EXPECT_EQ(model.editor(), "text");
    // The text view shows the document in stringifyData's layout.
    EXPECT_EQ(model.text(), stringifyData(model.document()));
    const J before = model.document();

    model.editText(model.text() + "oops");
    EXPECT_FALSE(model.parseError()) << "nothing happens before the pause";
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    // The failed parse sets the error, keeps the last parsed document and reports nothing.
    EXPECT_TRUE(model.parseError());
    EXPECT_EQ(model.document(), before);
    EXPECT_TRUE(reports.isEmpty());
    // Back to the tree: the last document that parsed; the error stays.
    model.setEditor("tree");
    EXPECT_TRUE(model.parseError());
    model.setEditor("text");
    run(model.settle());
    // Format rewrites the text from the kept document, dropping the broken edit.
    model.format();
    run(model.settle());
    EXPECT_EQ(model.text(), stringifyData(before));

    model.editText(R"({"outbounds": [], "endpoints": [{"type": "warp"}]})");
    ASSERT_TRUE(model.fireChangeTimer());
    run(model.settle());
    EXPECT_FALSE(model.parseError());
    EXPECT_EQ(reported()["endpoints"][0]["type"], "warp");
    // The report text is the document written with two-space indents.
    EXPECT_EQ(reports.constLast(), QString::fromStdString(reported().dump(2)));
}

TEST_F(JsonEditorModelTest, SearchExpandsTheWayToAMatchAndScrollsItToTheThirdRow)
{
    QSignalSpy scrolls(&model, &JsonEditorModel::scrollRequested);
    // Matching ignores case: "SERVER_P" finds the key server_port. Until the search timer fires,
    // the count stays -1.
    model.search("SERVER_P");
    EXPECT_EQ(model.resultCount(), -1) << "the search waits for its pause";
    ASSERT_TRUE(model.fireSearchTimer());
    run(model.settle());
    ASSERT_EQ(model.resultCount(), 1);
    EXPECT_EQ(model.currentResult(), 0);
    // The way to the match opened; 150 ms later the tree scrolls to it.
    const int match = row("[config, outbounds, 0, server_port]");
    ASSERT_GE(match, 0);
    EXPECT_TRUE(model.data(model.index(match), JsonEditorModel::KeyHighlightedRole).toBool());
    ASSERT_TRUE(model.fireScrollTimer());
    ASSERT_EQ(scrolls.size(), 1);
    // Rows are 30 high, and the scroll puts the match on the third row. For a match at row 6 the
    // offset is 7 × 30 − 90 = 120, leaving rows 4 and 5 above it.
    EXPECT_EQ(scrolls.at(0).at(0).toReal(), qreal((match + 1) * 30 - 90));

    model.search("tag");
    ASSERT_TRUE(model.fireSearchTimer());
    run(model.settle());
    ASSERT_EQ(model.resultCount(), 2);
    // Stepping wraps at both ends.
    model.searchNext();
    EXPECT_EQ(model.currentResult(), 1);
    model.searchNext();
    EXPECT_EQ(model.currentResult(), 0);
    model.searchPrevious();
    EXPECT_EQ(model.currentResult(), 1);

    model.search("");
    ASSERT_TRUE(model.fireSearchTimer());
    run(model.settle());
    // An empty query clears the search back to -1; a query with no match gives 0, and stepping
    // then leaves the current result at -1.
    EXPECT_EQ(model.resultCount(), -1);
    model.search("zzz");
    ASSERT_TRUE(model.fireSearchTimer());
    run(model.settle());
    EXPECT_EQ(model.resultCount(), 0);
    model.searchNext();
    EXPECT_EQ(model.currentResult(), -1);
}

TEST(JsonEditorModelEdits, EditsArrivingWhileAWorkerReadsWaitForIt)
{
    // Large enough that writing the text view's text takes the worker a while.
    J big = J::parse(kDocument);
    // 40,000 extra outbounds make the text long enough to keep the worker busy.
    for (int i = 0; i < 40000; ++i)
        big["outbounds"].push_back(J{{"type", "vless"}, {"tag", "n" + std::to_string(i)}, {"server", "10.0.0.1"}});
    JsonEditorModel model;
    ASSERT_TRUE(run(model.load(QString::fromStdString(big.dump()))));
    // The six base rows, plus one collapsed row for each added outbound.
    ASSERT_EQ(model.rowCount(), 6 + 40000);
    model.setEditor("text"); // a worker now writes the text
    EXPECT_TRUE(model.busy());
    // The collapse arrives while the worker reads the document. It is held back until settle(),
    // and then applied.
    model.collapseAll();
    EXPECT_EQ(model.rowCount(), 6 + 40000) << "the document is not changed under the worker";
    run(model.settle());
    EXPECT_EQ(model.rowCount(), 1);
}

} // namespace
} // namespace wendrake
