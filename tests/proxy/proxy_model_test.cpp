// The outbound views, the active-path card and the orders of the proxies page, as tables.
#include "features/proxy/model/outbound_info_card.h"
#include "features/proxy/model/proxy_failure.h"
#include "features/proxy/overview/proxies_sorting.h"

#include "group_tags.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

qcore::OutboundInfo outbound(const std::string &tag, int delay = 0, int sortDelay = 0)
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_tagdisplay(tag);
    o.set_urltestdelay(delay);
    o.set_sortdelay(sortDelay);
    return o;
}

TEST(OutboundInfoCardTest, NamesTypesAndDetours)
{
    struct Case {
        std::string tag, type, display, detour;
        qcore::Status status;
        QString name, typeText, withDetour;
    };
    const std::vector<Case> cases{
        {"plain  ", "vless", "plain", "", qcore::READY, "plain", "vless", "plain"},
        {"de \u00A7 hidden\nline", "vless", "de", "", qcore::READY, "de", "vless", "de"},
        {"x", "vless \u23F3 wait", "x", "hop\u00A7hide\u00A7", qcore::READY, "x", "vless \u23F3 wait", "x"},
        {"x", "vless \u23F3 wait", "x", "hop \u00A7 rest", qcore::CONNECTING, "x", "vless", "x \u2192 hop"},
        {"x", "vless \u23F3", "x", "", qcore::CONNECTING, "x", "vless \u23F3", "x"},
        {"x", "vless\u00A0\U0001F50D\u2003found it", "x", "", qcore::SEARCHING, "x", "vless", "x"},
        {"x", "vless \u274C line\nnext", "x", "", qcore::FAILED, "x", "vless \u274C line\nnext", "x"},
    };
    for (const auto &c : cases) {
        qcore::OutboundInfo o = outbound(c.tag);
        o.set_type(c.type);
        o.set_tagdisplay(c.display);
        o.set_detour(c.detour);
        o.set_status(c.status);
        SCOPED_TRACE(c.tag + " / " + c.type);
        EXPECT_EQ(OutboundInfoCard::name(o), c.name);
        EXPECT_EQ(OutboundInfoCard::typeWithoutStatus(o), c.typeText);
        EXPECT_EQ(OutboundInfoCard::nameWithDetour(o), c.withDetour);
    }
}

TEST(OutboundInfoCardTest, RowStatesAddressesAndMarks)
{
    struct Case {
        int delay;
        qcore::Status status;
        bool resting;
        ProxyRowState expected;
    };
    const std::vector<Case> cases{
        {100, qcore::FAILED, true, ProxyRowState::resting},
        {100, qcore::FAILED, false, ProxyRowState::failed},
        {0, qcore::CONNECTING, false, ProxyRowState::connecting},
        {0, qcore::REGISTERING, false, ProxyRowState::registering},
        {0, qcore::RECONNECTING, false, ProxyRowState::reconnecting},
        {64999, qcore::READY, false, ProxyRowState::ready},
        {65000, qcore::READY, false, ProxyRowState::pingFailed},
        {-1, qcore::READY, false, ProxyRowState::pingFailed},
        {INT32_MIN, qcore::READY, false, ProxyRowState::pingFailed},
        {INT32_MAX, qcore::READY, false, ProxyRowState::pingFailed},
        {0, qcore::READY, false, ProxyRowState::untested},
    };
    for (const auto &c : cases) {
        qcore::OutboundInfo o = outbound("p", c.delay);
        o.set_status(c.status);
        o.set_resting(c.resting);
        EXPECT_EQ(OutboundInfoCard::rowState(o), c.expected) << enumText(c.expected).toStdString() << " " << c.delay;
    }

    qcore::OutboundInfo o = outbound("p");
    o.mutable_ipinfo()->set_ip("1.2.3.4");
    EXPECT_TRUE(OutboundInfoCard::hasIp(o));
    o.mutable_ipinfo()->set_from_cache(true);
    EXPECT_FALSE(OutboundInfoCard::hasIp(o));

    for (const auto &[type, invalid] : std::vector<std::pair<std::string, bool>>{
             {"Invalid: bad key", true}, {"Invalid  x", true}, {"Invalid:", false}, {"Invalidx y", false},
             {"vless", false}, {"Invalid: ", false}}) {
        o.set_type(type);
        EXPECT_EQ(OutboundInfoCard::isInvalid(o), invalid) << type;
    }
    EXPECT_FALSE(OutboundInfoSecurity::isNotSecure(o));
    o.set_insecurereason("no tls");
    EXPECT_TRUE(OutboundInfoSecurity::isNotSecure(o));
}

qcore::OutboundGroupList listOf(std::vector<qcore::OutboundGroup> groups)
{
    qcore::OutboundGroupList list;
    for (auto &g : groups)
        *list.add_items() = std::move(g);
    return list;
}

qcore::OutboundGroup groupOf(const std::string &tag, std::vector<qcore::OutboundInfo> items, bool selectable = true)
{
    qcore::OutboundGroup g;
    g.set_tag(tag);
    g.set_selectable(selectable);
    for (auto &i : items)
        *g.add_items() = std::move(i);
    return g;
}

TEST(ActiveProxyCardTest, StepsChainsAndTheFastestOffer)
{
    EXPECT_FALSE(ActiveProxyCardData::from({}, ChainStatus::off, ChainMode::warp));
    EXPECT_FALSE(ActiveProxyCardData::from(listOf({groupOf("select", {})}), ChainStatus::off, ChainMode::warp));

    // The active item is the group "lowest": its own first outbound is the server.
    qcore::OutboundInfo lowestItem = outbound("lowest");
    lowestItem.set_isgroup(true);
    auto list = listOf({groupOf("select", {lowestItem}), groupOf("lowest", {outbound("fast", 90)}, false)});
    auto card = ActiveProxyCardData::from(list, ChainStatus::off, ChainMode::warp);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->server.tag(), "fast");
    EXPECT_EQ(card->groupName, QStringLiteral("lowest"));
    EXPECT_EQ(card->serverStatus, StepStatus::connected);
    EXPECT_FALSE(card->hopStatus);
    EXPECT_EQ(card->groupTag, QStringLiteral("select"));
    EXPECT_FALSE(card->offerFastest);

    // A failed plain server in a selectable group with an answering "lowest".
    list = listOf({groupOf("select", {outbound("dead", 65000)}), groupOf("lowest", {outbound("fast", 90)}, false)});
    card = ActiveProxyCardData::from(list, ChainStatus::off, ChainMode::warp);
    EXPECT_EQ(card->serverStatus, StepStatus::failed);
    EXPECT_TRUE(card->offerFastest);

    // Extra security, server still testing: the hop waits even when ready.
    qcore::OutboundInfo hop = outbound("hop", 50);
    hop.set_status(qcore::READY);
    list = listOf({groupOf("select", {outbound("testing", 0)})});
    *list.mutable_chainhop() = hop;
    card = ActiveProxyCardData::from(list, ChainStatus::extraSecurity, ChainMode::warp);
    EXPECT_EQ(card->serverStatus, StepStatus::connecting);
    EXPECT_EQ(card->hopStatus, StepStatus::waiting);

    // Unblocker with a failed hop: the server waits, so no fastest offer.
    hop.set_status(qcore::FAILED);
    list = listOf({groupOf("select", {outbound("dead", 65000)}), groupOf("lowest", {outbound("fast", 90)}, false)});
    *list.mutable_chainhop() = hop;
    card = ActiveProxyCardData::from(list, ChainStatus::unblocker, ChainMode::psiphon);
    EXPECT_EQ(card->hopStatus, StepStatus::failed);
    EXPECT_EQ(card->serverStatus, StepStatus::waiting);
    EXPECT_FALSE(card->offerFastest);

    // A chain without a hop in the list connects.
    list = listOf({groupOf("select", {outbound("a", 80)})});
    card = ActiveProxyCardData::from(list, ChainStatus::unblocker, ChainMode::psiphon);
    EXPECT_FALSE(card->hop);
    EXPECT_EQ(card->hopStatus, StepStatus::connecting);
    EXPECT_EQ(card->hopWaited(14900ms).hopStatus, StepStatus::connecting);
    EXPECT_EQ(card->hopWaited(15s).hopStatus, StepStatus::slow);
    EXPECT_EQ(card->hopWaited(60s).hopStatus, StepStatus::failed);
    for (StepStatus other : {StepStatus::connected, StepStatus::waiting, StepStatus::failed}) {
        auto copy = *card;
        copy.hopStatus = other;
        EXPECT_EQ(copy.hopWaited(120s).hopStatus, other);
    }
}

TEST(ProxyFailureTest, TextFormAndEquality)
{
    const ProxyFailure a = ProxyFailure::unexpected(Error(QStringLiteral("FAILED no group")));
    EXPECT_EQ(a.toString(), QStringLiteral("ProxyFailure.unexpected(error: FAILED no group, stackTrace: null)"));
    EXPECT_EQ(a, ProxyFailure::unexpected(Error(QStringLiteral("FAILED no group"))));
    EXPECT_FALSE(a == ProxyFailure::unexpected(Error(QStringLiteral("other"))));
    EXPECT_EQ(a.shortText(), QStringLiteral("FAILED no group"));
}

qcore::OutboundInfo speeds(const std::string &tag, qint64 up, bool upCached, qint64 down, bool downCached,
                           int delay = 0)
{
    qcore::OutboundInfo o = outbound(tag, delay);
    o.set_uploadspeed(up);
    o.set_uploadspeedcached(upCached);
    o.set_downloadspeed(down);
    o.set_downloadspeedcached(downCached);
    return o;
}

TEST(ProxiesSortingTest, SpeedOrderIsAStrictWeakOrder)
{
    const auto fresh1 = speeds("fresh1", 1'000'000, false, 0, false);
    const auto cached50 = speeds("cached50", 50'000'000, true, 0, false);
    EXPECT_LT(compareBySpeeds(fresh1, cached50, true), 0);
    EXPECT_GT(compareBySpeeds(cached50, fresh1, true), 0);
    // No results: the valid delay first, then the smaller one; invalid ones are equal.
    EXPECT_LT(compareBySpeeds(speeds("a", 0, false, 0, false, 300), speeds("b", 0, false, 0, false, 0), true), 0);
    EXPECT_LT(compareBySpeeds(speeds("a", 0, false, 0, false, 100), speeds("b", 0, false, 0, false, 300), true), 0);
    EXPECT_EQ(compareBySpeeds(speeds("a", 0, false, 0, false, 70000), speeds("b", 0, false, 0, false, -5), true), 0);
    // Zero and negative speeds share the last tier.
    EXPECT_EQ(compareBySpeeds(speeds("a", -1, false, 0, false), speeds("b", 0, false, 0, false), true), 0);
    // The named direction decides, the other breaks ties.
    const auto upFast = speeds("up", 9, false, 1, false);
    const auto downFast = speeds("down", 1, false, 9, false);
    EXPECT_LT(compareBySpeeds(upFast, downFast, true), 0);
    EXPECT_GT(compareBySpeeds(upFast, downFast, false), 0);

    // Irreflexive, antisymmetric and transitive over a mixed set.
    std::vector<qcore::OutboundInfo> all{fresh1, cached50, upFast, downFast};
    for (qint64 s : {-3, 0, 5, 7})
        for (bool cached : {false, true})
            for (int d : {0, 40, 65000})
                all.push_back(speeds("m", s, cached, 7 - s, !cached, d));
    for (const auto &a : all) {
        EXPECT_EQ(compareBySpeeds(a, a, true), 0);
        for (const auto &b : all) {
            EXPECT_EQ(compareBySpeeds(a, b, true) < 0, compareBySpeeds(b, a, true) > 0);
            for (const auto &c : all) {
                if (compareBySpeeds(a, b, false) < 0 && compareBySpeeds(b, c, false) < 0) {
                    EXPECT_LT(compareBySpeeds(a, c, false), 0);
                }
            }
        }
    }
}

TEST(ProxiesSortingTest, FastestProxiesAndTestSizes)
{
    const std::vector<qcore::OutboundInfo> items{outbound("failed", 70000, 10), outbound("sorted", 0, 50),
                                                 outbound("tested", 80, 5),     outbound("slow", 900),
                                                 outbound("none", 0, 0),        outbound("neg", -1, 20)};
    std::vector<const qcore::OutboundInfo *> pointers;
    for (const auto &o : items)
        pointers.push_back(&o);
    EXPECT_EQ(fastestProxies(pointers, 2), (QStringList{"sorted", "tested"}));
    EXPECT_EQ(fastestProxies(pointers, 10), (QStringList{"sorted", "tested", "slow"}));
    EXPECT_TRUE(fastestProxies(pointers, 0).isEmpty());

    for (const auto &[size, bytes] : std::vector<std::pair<int, qint64>>{
             {0, 1'048'576}, {-4, 1'048'576}, {50, 52'428'800}, {51, 52'428'800}, {7, 7'340'032}})
        EXPECT_EQ(uploadTestBytesFor(size), bytes) << size;
}

qcore::OutboundGroup plain(const std::vector<std::pair<std::string, int>> &tagsAndSortDelays)
{
    qcore::OutboundGroup g;
    g.set_tag("select");
    for (const auto &[tag, delay] : tagsAndSortDelays)
        *g.add_items() = outbound(tag, delay, delay);
    return g;
}

TEST(ProxiesSortingTest, OrdersOfThePage)
{
    auto g = plain({{"a", 0}, {"b", 120}, {"c", 0}, {"d", 80}});
    qcore::OutboundInfo lowest = outbound("lowest", 0, 999);
    lowest.set_isgroup(true);
    *g.add_items() = lowest;
    auto unsorted = g;
    sortOutbounds(unsorted, ProxiesSort::unsorted, std::nullopt);
    EXPECT_EQ(test::tagsOf(unsorted), (std::vector<std::string>{"a", "b", "c", "d", "lowest"}));
    sortOutbounds(g, ProxiesSort::delay, std::nullopt);
    EXPECT_EQ(test::tagsOf(g), (std::vector<std::string>{"lowest", "d", "b", "a", "c"}));

    auto usage = plain({{"small", 0}, {"big", 0}, {"mid", 0}});
    usage.mutable_items(0)->set_upload(10);
    usage.mutable_items(1)->set_upload(INT64_MAX - 5);
    usage.mutable_items(1)->set_download(3);
    usage.mutable_items(2)->set_download(500);
    sortOutbounds(usage, ProxiesSort::usage, std::nullopt);
    EXPECT_EQ(test::tagsOf(usage), (std::vector<std::string>{"big", "mid", "small"}));

    // Names by UTF-16 code units: a supplementary character sorts before U+FFxx.
    auto names = plain({{"\uFF21", 0}, {"\U0001F1E9\U0001F1EA", 0}, {"B", 0}, {"a", 0}, {"", 0}});
    sortOutbounds(names, ProxiesSort::name, std::nullopt);
    EXPECT_EQ(test::tagsOf(names), (std::vector<std::string>{"", "B", "a", "\U0001F1E9\U0001F1EA", "\uFF21"}));
}

TEST(ProxiesSortingTest, TheKeptSelectionStaysInItsRow)
{
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 0; i < 10; ++i)
        rows.emplace_back("p" + std::to_string(i), 100 + i);
    auto g = plain(rows);
    g.mutable_items(9)->set_sortdelay(1); // would go first
    g.set_selected("p9");
    sortOutbounds(g, ProxiesSort::delay, KeptSelection{7, "p9"});
    EXPECT_EQ(g.items(7).tag(), "p9");
    EXPECT_EQ(g.items(0).tag(), "p0");

    auto shortList = plain({{"a", 5}, {"b", 4}, {"c", 3}, {"d", 2}, {"e", 1}});
    shortList.set_selected("e");
    sortOutbounds(shortList, ProxiesSort::delay, KeptSelection{7, "e"});
    EXPECT_EQ(test::tagsOf(shortList), (std::vector<std::string>{"d", "c", "b", "a", "e"}));

    auto other = plain({{"a", 5}, {"b", 4}});
    other.set_selected("a");
    sortOutbounds(other, ProxiesSort::delay, KeptSelection{1, "b"});
    EXPECT_EQ(test::tagsOf(other), (std::vector<std::string>{"b", "a"}));

    // A row picked while a big group was sorted aside: the old kept step is undone and the new one
    // placed, giving the order a sort with the new selection gives.
    for (const int index : {0, 2, 7, 9}) {
        SCOPED_TRACE(index);
        auto raw = plain(rows);
        raw.mutable_items(9)->set_sortdelay(1);
        raw.set_selected("p9");
        auto mended = raw;
        const int from = sortOutbounds(mended, ProxiesSort::delay, KeptSelection{7, "p9"});
        ASSERT_EQ(from, 0);
        moveOutbound(mended, 7, from);
        placeKept(mended, KeptSelection{index, "p9"});
        sortOutbounds(raw, ProxiesSort::delay, KeptSelection{index, "p9"});
        EXPECT_EQ(test::tagsOf(mended), test::tagsOf(raw));
    }
}

} // namespace
} // namespace wendrake
