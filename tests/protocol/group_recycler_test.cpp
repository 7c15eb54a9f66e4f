/*
 * Tests the recycler that keeps the outbound groups handed out by GroupRecycler::share once their
 * last shared_ptr is dropped. It holds at most two of them, emptied, and the decoding of the
 * core's next OutboundsInfo reply reuses their outbound and address-record objects. The recycler
 * is one process-wide instance, so each test drains it first.
 */
#include "test_core_server.h"

#include "quorvelcore/core_clients.h"
#include "quorvelcore/group_recycler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <set>

namespace wendrake {
namespace {

// Each outbound i carries delay 100+i, address 198.51.100.i and country "de", so a decoded group
// can be matched field by field against what was sent.
qcore::OutboundGroup groupOf(int outbounds, const std::string &tagPrefix)
{
    qcore::OutboundGroup g;
    g.set_tag("select");
    for (int i = 0; i < outbounds; ++i) {
        auto *o = g.add_items();
        o->set_tag(tagPrefix + " outbound with a name longer than a short string " + std::to_string(i));
        o->set_urltestdelay(100 + i);
        o->mutable_ipinfo()->set_ip("198.51.100." + std::to_string(i));
        o->mutable_ipinfo()->set_country_code("de");
    }
    return g;
}

// Takes groups until none are kept, so leftovers from another test cannot change the counts
// checked here.
void drain()
{
    while (GroupRecycler::instance().kept() > 0)
        GroupRecycler::instance().take();
}

// The next group the core sends is read into the outbounds (and their address records) of the
// last group let go of, and reads exactly as sent.
TEST(GroupRecycler, TheCoresNextGroupIsReadIntoTheOutboundsOfTheGroupLetGoOf)
{
    drain();
    // Records the addresses of the old group's outbounds and address records, so the test can
    // later prove that the decoded group reuses these same objects.
    std::set<const void *> parts;
    {
        // Leaving the scope drops the only shared_ptr, which hands the group back to the recycler;
        // the kept() check of 1 right after confirms this.
        auto shown = GroupRecycler::share(groupOf(3, "old"));
        for (const auto &o : shown->items()) {
            parts.insert(&o);
            parts.insert(&o.ipinfo());
        }
    }
    ASSERT_EQ(GroupRecycler::instance().kept(), 1u);

    qcore::OutboundGroupList sent;
    *sent.add_items() = groupOf(2, "new");
    // The second outbound goes out without an address record, so its reused record must read empty
    // and not keep the old "de".
    sent.mutable_items(0)->mutable_items(1)->clear_ipinfo();
    // The raw service replies to the path with exactly the scripted bytes, so the client decodes a
    // known serialized list.
    test::RawReplyService raw;
    raw.script("/qcore.Core/OutboundsInfo", {sent.SerializeAsString()});
    test::TestServer server(&raw);
    CoreClient core(server.channel());
    std::vector<qcore::OutboundGroupList> got;
    bool done = false;
    auto stream =
        core.outboundsInfo({}, {.onItem = [&](qcore::OutboundGroupList list) { got.push_back(std::move(list)); },
                                .onDone = [&](const grpc::Status &) { done = true; }});
    QElapsedTimer waited;
    waited.start();
    // The reply and onDone arrive through the Qt event loop, so it is pumped for up to 5 s.
    while (!done && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(done);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].items_size(), 1u);
    const auto &group = got[0].items(0);
    ASSERT_EQ(group.items_size(), 2);
    EXPECT_EQ(group.tag(), "select");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(group.items(i).tag(), sent.items(0).items(i).tag());
        EXPECT_EQ(group.items(i).urltestdelay(), 100 + i);
        EXPECT_EQ(group.items(i).ipinfo().ip(), sent.items(0).items(i).ipinfo().ip());
        // Membership in parts shows that the decoder filled the old outbound object instead of
        // allocating a new one.
        EXPECT_TRUE(parts.contains(&group.items(i))) << "outbound " << i << " is a new message";
        EXPECT_TRUE(parts.contains(&group.items(i).ipinfo())) << "address record " << i << " is a new message";
    }
    EXPECT_EQ(group.items(1).ipinfo().country_code(), "") << "a kept record holds nothing of the old outbound";
    // Decoding took the only kept group, so none remain.
    EXPECT_EQ(GroupRecycler::instance().kept(), 0u);
}

TEST(GroupRecycler, KeepsTwoGroupsEmptiedAndFreesTheRest)
{
    drain();
    {
        // Four groups are dropped together, but only two are kept; the other two are freed.
        std::vector<std::shared_ptr<qcore::OutboundGroup>> held;
        for (int i = 0; i < 4; ++i)
            held.push_back(GroupRecycler::share(groupOf(5, "g" + std::to_string(i))));
    }
    EXPECT_EQ(GroupRecycler::instance().kept(), 2u);
    const auto taken = GroupRecycler::instance().take();
    EXPECT_EQ(taken->items_size(), 0);
    EXPECT_EQ(taken->tag(), "");
    // ClearedCount of 5 shows that the emptied group still holds its five outbound objects, ready
    // for reuse.
    EXPECT_EQ(taken->items().ClearedCount(), 5);
    drain();
}

} // namespace
} // namespace wendrake
