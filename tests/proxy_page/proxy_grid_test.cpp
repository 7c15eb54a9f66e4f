// The page's lines over the group (columns, awake and resting grids, footer, header) and the
// row's state read from its cell: selection, pops only for a change of the same outbound.
#include "features/proxy/overview/outbound_list_model.h"
#include "features/proxy/overview/proxy_grid_model.h"
#include "features/proxy/widget/proxy_tile_state.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

struct Outbound {
    std::string tag;
    bool resting = false;
    bool group = false;
    int delay = 0;
};

std::shared_ptr<qcore::OutboundGroup> groupOf(const std::vector<Outbound> &outbounds, bool picking = false,
                                              const std::string &selected = {})
{
    auto g = std::make_shared<qcore::OutboundGroup>();
    g->set_tag("select");
    g->set_selectable(true);
    g->set_keeptoppicking(picking);
    g->set_selected(selected);
    for (const Outbound &o : outbounds) {
        auto *item = g->add_items();
        item->set_tag(o.tag);
        item->set_tagdisplay(o.tag);
        item->set_type("vless");
        item->set_resting(o.resting);
        item->set_isgroup(o.group);
        item->set_urltestdelay(o.delay);
    }
    return g;
}

class ProxyGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        source.setFrameInterval(std::chrono::milliseconds(0));
        grid.setSource(&source);
    }
    void show(const std::shared_ptr<qcore::OutboundGroup> &g)
    {
        // Every other group comes with its partition, as a big group does from the overview.
        GroupChanges changes;
        if (givenPartitions && g && shows++ % 2 == 0)
            changes.partition = std::make_shared<const GroupPartition>(partitionOf(*g));
        source.apply(g, std::move(changes));
    }
    OutboundListModel source;
    ProxyGridModel grid;
    bool givenPartitions = false;
    int shows = 0;
};

class ProxyGridLines : public ProxyGrid, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ProxyGrid::SetUp();
        givenPartitions = GetParam();
    }
};

TEST_F(ProxyGrid, ColumnsAreWhole420PixelsAtLeastOne)
{
    EXPECT_EQ(ProxyGridModel::columnsFor(0), 1);
    EXPECT_EQ(ProxyGridModel::columnsFor(839), 1);
    EXPECT_EQ(ProxyGridModel::columnsFor(840), 2);
    EXPECT_EQ(ProxyGridModel::columnsFor(1260), 3);
}

TEST_P(ProxyGridLines, LinesFollowTheGroup)
{
    std::vector<Outbound> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({"p" + std::to_string(i)});
    grid.setWidth(900);
    show(groupOf(five));
    EXPECT_EQ(grid.kinds(), (QStringList{"awake", "awake", "awake", "footer", "end"}));
    EXPECT_EQ(grid.restingCount(), 0);

    // Awake and resting split in order; the footer leaves out "lowest" and "balance" only.
    show(groupOf({{"lowest", false, true}, {"balance", false, true}, {"sub", false, true}, {"a"}, {"r1", true}, {"b"},
                  {"r2", true}}));
    EXPECT_EQ(grid.kinds(), (QStringList{"awake", "awake", "awake", "footer", "restingHeader", "resting", "end"}));
    EXPECT_EQ(grid.awakeForFooter(), 3);
    EXPECT_EQ(grid.speedTestCount(), 2);
    EXPECT_EQ(grid.restingCount(), 2);
    EXPECT_EQ(source.tagAt(grid.sourceRow(ProxyGridModel::awake, 4)), "b");
    EXPECT_EQ(source.tagAt(grid.sourceRow(ProxyGridModel::resting, 1)), "r2");
    EXPECT_EQ(grid.sourceRow(ProxyGridModel::resting, 2), -1);

    grid.setShowResting(false);
    EXPECT_EQ(grid.kinds(), (QStringList{"awake", "awake", "awake", "footer", "restingHeader", "end"}));

    // All resting: an empty awake grid, the footer and the header with the count.
    grid.setShowResting(true);
    show(groupOf({{"r1", true}, {"r2", true}, {"r3", true}}));
    EXPECT_EQ(grid.kinds(), (QStringList{"footer", "restingHeader", "resting", "resting", "end"}));
    EXPECT_EQ(grid.data(grid.index(1), ProxyGridModel::CountRole).toInt(), 3);

    // While the core picks, the footer and a gap come first.
    show(groupOf(five, true));
    EXPECT_EQ(grid.kinds(), (QStringList{"footer", "gap", "awake", "awake", "awake", "end"}));

    // One column: one line per outbound; nothing without a group.
    grid.setWidth(400);
    EXPECT_EQ(grid.rowCount(), 2 + 5 + 1);
    source.apply(nullptr);
    EXPECT_EQ(grid.rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(PartitionOnTheLoopOrGiven, ProxyGridLines, ::testing::Bool());

TEST_F(ProxyGrid, LinesChangeWithoutReset)
{
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&grid, &QAbstractItemModel::rowsInserted);
    grid.setWidth(400);
    show(groupOf({{"a"}, {"b"}}));
    show(groupOf({{"a"}, {"b"}, {"c"}}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(inserts.count(), 2);
}

TEST_F(ProxyGrid, RowStateFollowsItsCellAndPopsOnlyForTheSameOutbound)
{
    grid.setWidth(400);
    show(groupOf({{"a"}, {"b", false, false, 120}}, false, "b"));
    ProxyTileState tile;
    tile.setGrid(&grid);
    tile.setPosition(1);
    QSignalSpy pops(&tile, &ProxyTileState::popped);
    QSignalSpy replaced(&tile, &ProxyTileState::markReplaced);
    QCoreApplication::processEvents();
    EXPECT_EQ(tile.property("tag").toString(), "b");
    EXPECT_EQ(tile.property("tileName").toString(), "proxyTile_b");
    EXPECT_EQ(tile.property("markText").toString(), "120");
    EXPECT_EQ(tile.property("title").toString(), "b");
    EXPECT_TRUE(tile.property("selected").toBool());
    EXPECT_EQ(tile.property("markKind").toString(), "number");
    EXPECT_EQ(tile.property("markDelay").toInt(), 120);
    EXPECT_EQ(pops.count(), 0) << "the first build never pops";
    EXPECT_EQ(replaced.count(), 0);
    tile.toggleRevealed();
    EXPECT_TRUE(tile.property("revealed").toBool());

    // A new delay of the same outbound tells only the mark's group: the tile's other bindings stay.
    QSignalSpy names(&tile, &ProxyTileState::namesChanged), look(&tile, &ProxyTileState::lookChanged),
        mark(&tile, &ProxyTileState::markChanged), flag(&tile, &ProxyTileState::flagChanged),
        speeds(&tile, &ProxyTileState::speedsChanged);
    show(groupOf({{"a"}, {"b", false, false, 150}}, false, "b"));
    EXPECT_EQ(tile.property("markText").toString(), "150");
    EXPECT_EQ(mark.count(), 1);
    EXPECT_EQ(names.count() + look.count() + flag.count() + speeds.count(), 0);

    show(groupOf({{"a"}, {"b", false, false, 65000}}, false, "b"));
    EXPECT_EQ(tile.property("markKind").toString(), "close");
    EXPECT_EQ(pops.count(), 1);
    EXPECT_EQ(replaced.count(), 1) << "another kind of mark of the same outbound fades in";
    EXPECT_TRUE(tile.property("revealed").toBool()) << "the same outbound keeps its endpoint shown";

    // Another outbound in the same cell (a new order) neither pops nor fades, and hides the endpoint.
    show(groupOf({{"b", false, false, 65000}, {"a", false, false, 90}}, false, "b"));
    EXPECT_EQ(tile.property("tag").toString(), "a");
    EXPECT_FALSE(tile.property("selected").toBool());
    EXPECT_EQ(pops.count(), 1);
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_FALSE(tile.property("revealed").toBool());

    // Quiet while the core picks: no pop.
    show(groupOf({{"b"}, {"a", false, false, 0}}, true, "b"));
    EXPECT_TRUE(tile.property("quiet").toBool());
    EXPECT_EQ(pops.count(), 1);

    // A cell past the end shows nothing.
    tile.setPosition(5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tile.valid());
}

} // namespace
} // namespace wendrake
