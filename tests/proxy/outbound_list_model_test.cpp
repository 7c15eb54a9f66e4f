// The group's list model: every change arrives as a diff that the model tester finds consistent,
// never as a reset, and the rows end in the group's order.
#include "features/proxy/overview/outbound_list_model.h"

#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace wendrake {
namespace {

using Group = std::shared_ptr<const qcore::OutboundGroup>;

// Builds a group tagged "select" whose rows each show their tag as display name and share one type
// and one delay; selected names the selected row's tag and may be empty.
Group groupOf(const std::vector<std::string> &tags, int delay = 0, const std::string &selected = {})
{
    auto g = std::make_shared<qcore::OutboundGroup>();
    g->set_tag("select");
    g->set_selected(selected);
    for (const auto &tag : tags) {
        auto *o = g->add_items();
        o->set_tag(tag);
        o->set_tagdisplay(tag);
        o->set_type("vless");
        o->set_urltestdelay(delay);
    }
    return g;
}

class OutboundListModelTest : public ::testing::Test {
protected:
    // The tester checks every signal the model sends and aborts on any inconsistency; the spies
    // count resets and dataChanged emissions.
    OutboundListModelTest()
        : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal), resets(&model, &QAbstractItemModel::modelReset),
          changes(&model, &QAbstractItemModel::dataChanged)
    {
    }

    // The model's tags from top to bottom, in the same form as the group's tags so the two compare
    // directly.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < model.rowCount(); ++i)
            out.push_back(model.tagAt(i).toStdString());
        return out;
    }
    // Checks that the rows match the group in order and that each row's DelayRole equals its
    // urltestdelay, so row data left behind by a move shows up as a mismatch.
    void expectRowsOf(const Group &g)
    {
        std::vector<std::string> wanted;
        for (const auto &o : g->items())
            wanted.push_back(o.tag());
        EXPECT_EQ(rows(), wanted);
        for (int i = 0; i < model.rowCount(); ++i)
            EXPECT_EQ(model.data(model.index(i), OutboundListModel::DelayRole).toInt(), g->items(i).urltestdelay());
    }

    // Declared before the tester and spies, which take its address; members are initialised in
    // declaration order, so the model exists first.
    OutboundListModel model;
    QAbstractItemModelTester tester;
    QSignalSpy resets;
    QSignalSpy changes;
};

TEST_F(OutboundListModelTest, InsertsRemovesAndMovesFollowTheGroup)
{
    // Each step is applied over the previous one, so every step tests the diff from the step
    // before, including to and from an empty group.
    const std::vector<std::vector<std::string>> steps{
        {"a", "b", "c", "d"},
        {"d", "a", "b", "c"},             // one move
        {"a", "x", "b", "y", "c"},        // removes and inserts
        {},                                // everything removed
        {"dup", "dup", "", "", "z"},       // repeated and empty tags
        {"z", "dup", "", "dup", ""},
    };
    for (const auto &step : steps) {
        const Group g = groupOf(step);
        model.apply(g);
        expectRowsOf(g);
    }
    // None of these transitions may fall back to a model reset.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(OutboundListModelTest, ReSortsOfManyRowsKeepEveryRow)
{
    std::vector<std::string> tags;
    for (int i = 0; i < 500; ++i)
        tags.push_back("p" + std::to_string(i));
    model.apply(groupOf(tags));
    // Taken before the shuffles; it must still name the row tagged p10 if the model moved rows
    // instead of resetting them.
    const QPersistentModelIndex watched = model.index(10);
    // A fixed seed makes the shuffles, and so which tag each odd round erases, the same on every
    // run.
    QRandomGenerator random(7);
    for (int round = 0; round < 6; ++round) {
        std::shuffle(tags.begin(), tags.end(), random);
        // Odd rounds also drop the fourth tag, and every round adds a new one, so rows move, go
        // and come in one diff.
        if (round % 2)
            tags.erase(tags.begin() + 3);
        tags.push_back("new" + std::to_string(round));
        const Group g = groupOf(tags);
        model.apply(g);
        expectRowsOf(g);
    }
    // The same rows sorted anew with new delays, told as moves from the group shown.
    for (int round = 0; round < 2; ++round) {
        std::shuffle(tags.begin(), tags.end(), random);
        // Every row now gets delay round + 1, so roles change along with positions.
        const Group g = groupOf(tags, round + 1);
        // Computed against the group the model shows now; the assertion requires this reshuffle to
        // be reported as moves.
        const GroupChanges moved = changesBetween(model.group(), *g);
        ASSERT_FALSE(moved.movedFrom.empty());
        model.apply(g, moved);
        expectRowsOf(g);
    }
    // The row the persistent index named is still that row.
    ASSERT_TRUE(watched.isValid());
    EXPECT_EQ(watched.data(OutboundListModel::TagRole).toString(), QStringLiteral("p10"));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(OutboundListModelTest, OnlyChangedRolesAreTold)
{
    model.apply(groupOf({"a", "b", "c"}, 0));
    changes.clear();
    // A copy, so the edit below changes only this group and not the one already applied.
    auto g = std::make_shared<qcore::OutboundGroup>(*groupOf({"a", "b", "c"}, 0));
    g->mutable_items(1)->set_urltestdelay(120);
    model.apply(g);
    // Only row 1's delay changed, so exactly one dataChanged covering row 1 alone is expected.
    ASSERT_EQ(changes.count(), 1);
    const auto args = changes.takeFirst();
    EXPECT_EQ(args.at(0).toModelIndex().row(), 1);
    EXPECT_EQ(args.at(1).toModelIndex().row(), 1);
    const auto roles = args.at(2).value<QList<int>>();
    EXPECT_TRUE(roles.contains(OutboundListModel::DelayRole));
    // The new delay also changes the row state from "untested" to "ready", while the unchanged
    // display name is not reported.
    EXPECT_TRUE(roles.contains(OutboundListModel::RowStateRole));
    EXPECT_FALSE(roles.contains(OutboundListModel::NameRole));
    EXPECT_EQ(model.data(model.index(1), OutboundListModel::RowStateRole).toString(), QStringLiteral("ready"));
    EXPECT_EQ(model.data(model.index(1), OutboundListModel::PreviousRowStateRole).toString(),
              QStringLiteral("untested"));

    // The same group again tells nothing.
    changes.clear();
    // Applying an equal group sends nothing to views.
    model.apply(g);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(OutboundListModelTest, AFreshAddressAndTheSelectionFollowTheirTagAcrossMoves)
{
    model.apply(groupOf({"a", "b"}, 0, "a"));
    EXPECT_TRUE(model.data(model.index(0), OutboundListModel::IsSelectedRole).toBool());
    // The rows swap, the selection moves to b, and a, now at row 1, gets an address.
    auto g = std::make_shared<qcore::OutboundGroup>(*groupOf({"b", "a"}, 0, "b"));
    g->mutable_items(1)->mutable_ipinfo()->set_ip("10.0.0.1");
    model.apply(g);
    EXPECT_EQ(model.tagAt(1), QStringLiteral("a"));
    // The arriving address makes a fresh despite its new position, and the selection flag follows
    // tag b to row 0.
    EXPECT_TRUE(model.data(model.index(1), OutboundListModel::FreshRole).toBool());
    EXPECT_FALSE(model.data(model.index(1), OutboundListModel::IsSelectedRole).toBool());
    EXPECT_TRUE(model.data(model.index(0), OutboundListModel::IsSelectedRole).toBool());
    // The same group again leaves it fresh; its next change makes it known.
    model.apply(g);
    EXPECT_TRUE(model.data(model.index(1), OutboundListModel::FreshRole).toBool());
    auto next = std::make_shared<qcore::OutboundGroup>(*g);
    next->mutable_items(1)->set_urltestdelay(90);
    // The row's next change, here its delay, clears fresh.
    model.apply(next);
    EXPECT_FALSE(model.data(model.index(1), OutboundListModel::FreshRole).toBool());
}

TEST_F(OutboundListModelTest, GroupsArrivingWithinAFrameAreAppliedOnceWithTheNewest)
{
    QSignalSpy groups(&model, &OutboundListModel::groupChanged);
    model.apply(groupOf({"a"}));
    groups.clear();
    // setGroup defers the work, so the row count stays 1 until the event loop runs.
    model.setGroup(groupOf({"a", "b"}));
    model.setGroup(groupOf({"c"}));
    model.setGroup(groupOf({"c", "d"}, 5));
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return groups.count() > 0; }));
    // A condition that is never true just waits 40 ms, giving any further pending application time
    // to emit.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(40));
    // The three groups collapsed into one application of the newest, c and d.
    EXPECT_EQ(groups.count(), 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"c", "d"}));
    // A null group empties the model and leaves it with no group.
    model.setGroup(nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() == 0; }));
    EXPECT_FALSE(model.hasGroup());
}

// Each step changes the group shown; a model given the changes found between the two groups ends
// with the same rows and roles as one that diffs the whole group, tells only the rows that changed,
// and keeps its lines exactly when no row moved, came, went, or started or stopped resting.
TEST(OutboundListModelChangesTest, ChangesGiveTheSameRowsAsAWholeDiff)
{
    using Edit = std::function<void(qcore::OutboundGroup &)>;
    // Each step names itself for the failure trace, edits a copy of the current group, and gives
    // the expected sameTags and linesKept and whether moves are reported.
    struct Step {
        const char *what;
        Edit edit;
        bool sameTags;
        bool linesKept;
        bool moved = false;
    };
    // Each step edits the result of the one before, so item indexes refer to the group as earlier
    // steps left it; the start is a, b, c, d, dup, dup with a selected.
    const std::vector<Step> steps{
        {"new delays", [](auto &g) { g.mutable_items(1)->set_urltestdelay(80); g.mutable_items(3)->set_urltestdelay(65000); }, true, true},
        {"the same group again", [](auto &) {}, true, true},
        {"the selection moves", [](auto &g) { g.set_selected("c"); }, true, true},
        {"an address arrives", [](auto &g) { g.mutable_items(0)->mutable_ipinfo()->set_ip("192.0.2.7"); }, true, true},
        {"state and name", [](auto &g) { g.mutable_items(2)->set_status(qcore::CONNECTING); g.mutable_items(2)->set_tagdisplay("C!"); }, true, true},
        {"a row rests", [](auto &g) { g.mutable_items(4)->set_resting(true); }, true, false},
        {"a row becomes a group", [](auto &g) { g.mutable_items(0)->set_isgroup(true); }, true, false},
        {"every row changes", [](auto &g) { for (auto &o : *g.mutable_items()) o.set_urltestdelay(o.urltestdelay() + 7); }, true, true},
        {"two rows swap", [](auto &g) { g.mutable_items()->SwapElements(0, 2); }, false, false},
        {"a row comes", [](auto &g) { auto *o = g.add_items(); o->set_tag("new"); o->set_urltestdelay(50); }, false, false},
        {"a row goes", [](auto &g) { g.mutable_items()->DeleteSubrange(1, 1); }, false, false},
        {"a repeated tag changes", [](auto &g) { g.mutable_items(5)->set_urltestdelay(33); }, true, true},
        {"the repeated tags go", [](auto &g) { g.mutable_items()->DeleteSubrange(4, 2); }, false, false},
        // Sorted by delay after a test: the rows move without matching tags.
        {"sorted anew after a test",
         [](auto &g) {
             // Row 0's delay is raised to 3000 and the order reversed, as a sort by delay would;
             // changesBetween must report this as moves.
             g.mutable_items(0)->set_urltestdelay(3000);
             std::reverse(g.mutable_items()->begin(), g.mutable_items()->end());
         },
         false, false, true},
        {"a row moves and the selection moves",
         [](auto &g) { g.mutable_items()->SwapElements(1, 3); g.set_selected("b"); },
         false, false, true},
        {"a row moves and a tag repeats", [](auto &g) { g.mutable_items()->SwapElements(0, 1); g.mutable_items(2)->set_tag(g.items(0).tag()); }, false, false},
    };

    auto current = std::make_shared<qcore::OutboundGroup>(*groupOf({"a", "b", "c", "d", "dup", "dup"}, 0, "a"));
    // withChanges is given the computed changes, while whole diffs the full group itself and is
    // the reference for every row and role.
    OutboundListModel withChanges, whole;
    QAbstractItemModelTester tester(&withChanges, QAbstractItemModelTester::FailureReportingMode::Fatal);
    withChanges.apply(current);
    whole.apply(current);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        auto next = std::make_shared<qcore::OutboundGroup>(*current);
        step.edit(*next);
        // Computed from the group before the edit, which is the one withChanges shows now.
        const GroupChanges changes = changesBetween(current, *next);
        EXPECT_EQ(changes.sameTags, step.sameTags);
        EXPECT_EQ(!changes.movedFrom.empty(), step.moved);
        std::set<int> told;
        // Connected only around the apply with changes, so told holds just the rows that apply
        // reported.
        const auto spy = QObject::connect(&withChanges, &QAbstractItemModel::dataChanged,
                                          [&](const QModelIndex &from, const QModelIndex &to) {
                                              for (int row = from.row(); row <= to.row(); ++row)
                                                  told.insert(row);
                                          });
        withChanges.apply(next, changes);
        QObject::disconnect(spy);
        whole.apply(next);
        EXPECT_EQ(withChanges.linesKept(), step.linesKept);
        // When tags keep their places or rows only moved, every reported row must be among
        // changesBetween's changedRows; other steps skip this check.
        if (changes.sameTags || step.moved) {
            for (const int row : told)
                EXPECT_TRUE(std::ranges::count(changes.changedRows, row)) << "row " << row << " told unchanged";
        }

        ASSERT_EQ(withChanges.rowCount(), whole.rowCount());
        // The loop walks the integer range from TagRole through GroupSelectedDisplayRole, so it
        // covers all roles only while they stay contiguous in the enum.
        for (int row = 0; row < whole.rowCount(); ++row)
            for (int role = OutboundListModel::TagRole; role <= OutboundListModel::GroupSelectedDisplayRole; ++role)
                EXPECT_EQ(withChanges.data(withChanges.index(row), role), whole.data(whole.index(row), role))
                    << "row " << row << ", role " << whole.roleNames().value(role).toStdString();
        // The next step edits this result.
        current = next;
    }
}

// Thousands of changed rows are told at once and read later. What a view reads then, and after
// the next diffs move them or put them to rest, is what a model that reads every row at once
// shows, the fresh addresses and earlier states included.
TEST(OutboundListModelChangesTest, ManyChangedRowsReadLaterShowWhatAWholeDiffShows)
{
    using Edit = std::function<void(qcore::OutboundGroup &)>;
    struct Step {
        const char *what;
        Edit edit;
        // Expected linesKept after the step; no step adds or removes rows, so the count stays
        // 3000.
        bool linesKept;
    };
    const std::vector<Step> steps{
        {"every row gets an address",
         [](auto &g) {
             for (auto &o : *g.mutable_items()) {
                 o.mutable_ipinfo()->set_ip("192.0.2.1");
                 o.mutable_ipinfo()->set_country_code("de");
                 // The delay depends on the tag's length, so p7 gets 102 and p2999 gets 105.
                 o.set_urltestdelay(100 + int(o.tag().size()));
             }
         },
         true},
        {"sorted anew, every delay new",
         [](auto &g) {
             // Reversed and then every delay raised by one, so each row both moves and changes.
             std::reverse(g.mutable_items()->begin(), g.mutable_items()->end());
             for (auto &o : *g.mutable_items())
                 o.set_urltestdelay(o.urltestdelay() + 1);
         },
         false},
        {"every row fails, half of them rest",
         [](auto &g) {
             for (int i = 0; i < g.items_size(); ++i) {
                 g.mutable_items(i)->set_urltestdelay(65000);
                 // Every row fails, and only even indices rest, so resting changes on half the
                 // rows.
                 g.mutable_items(i)->set_resting(i % 2 == 0);
             }
         },
         false},
    };
    std::vector<std::string> tags;
    for (int i = 0; i < 3000; ++i)
        tags.push_back("p" + std::to_string(i));
    auto current = std::make_shared<qcore::OutboundGroup>(*groupOf(tags, 0, "p7"));
    OutboundListModel later, whole;
    QAbstractItemModelTester tester(&later, QAbstractItemModelTester::FailureReportingMode::Fatal);
    later.apply(current);
    whole.apply(current);
    // Compares one row of later with the same row of whole, over every role.
    const auto expectSame = [&](int row) {
        for (int role = OutboundListModel::TagRole; role <= OutboundListModel::GroupSelectedDisplayRole; ++role)
            EXPECT_EQ(later.data(later.index(row), role), whole.data(whole.index(row), role))
                << "row " << row << ", role " << whole.roleNames().value(role).toStdString();
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        auto next = std::make_shared<qcore::OutboundGroup>(*current);
        step.edit(*next);
        std::set<int> told;
        const auto spy = QObject::connect(&later, &QAbstractItemModel::dataChanged,
                                          [&](const QModelIndex &from, const QModelIndex &to) {
                                              for (int row = from.row(); row <= to.row(); ++row)
                                                  told.insert(row);
                                          });
        later.apply(next, changesBetween(current, *next));
        QObject::disconnect(spy);
        whole.apply(next);
        // Each step changes every row, so the reported ranges must cover all 3000.
        EXPECT_EQ(told.size(), tags.size());
        EXPECT_EQ(later.linesKept(), step.linesKept);
        // A view reads the rows it shows; the others wait.
        for (int row = 0; row < 5; ++row)
            expectSame(row);
        current = next;
    }
    // Some turns of the loop read some of the rest; all rows then show what the whole diff shows.
    QTest::qWait(5);
    for (int row = 0; row < whole.rowCount(); ++row)
        expectSame(row);
}

} // namespace
} // namespace wendrake
