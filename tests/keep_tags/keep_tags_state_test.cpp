// The keep-tags dialog's derived values: protocol names, small-country groups, facet counts,
// filters, orders and the inputs that are not what they should be.
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/keep_top/keep_tags_state.h"
#include "features/proxy/keep_top/keep_top_profile.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

// Builds flags the same way the code under test does, so expected labels need no literal flags.
QString flag(const char *code)
{
    return flagOf(QString::fromLatin1(code));
}

// sortDelay is set apart from the displayed delay. In the live-status test, a proxy with delay 0
// but a sort delay is still expected to answer.
qcore::OutboundInfo outbound(const QString &tag, int delay, int sortDelay = 0)
{
    qcore::OutboundInfo o;
    o.set_tag(tag.toStdString());
    o.set_tagdisplay(tag.toStdString());
    o.set_type("VLESS");
    o.set_status(qcore::READY);
    o.set_urltestdelay(delay);
    o.set_sortdelay(sortDelay);
    return o;
}

// Puts a group entry tagged select ahead of the proxies, so index 1 is the first proxy, which the
// odd-input test relies on.
std::shared_ptr<qcore::OutboundGroup> groupOf(std::vector<qcore::OutboundInfo> items)
{
    auto g = std::make_shared<qcore::OutboundGroup>();
    g->set_tag("select");
    qcore::OutboundInfo group;
    group.set_tag("select");
    group.set_isgroup(true);
    *g->add_items() = group;
    for (auto &o : items)
        *g->add_items() = std::move(o);
    return g;
}

QStringList tagsOf(const KeepTagsState &s, const std::vector<int> &indices)
{
    QStringList out;
    for (int i : indices)
        out << s.tagAt(i);
    return out;
}

TEST(KeepTagsNames, ProtocolNamesAndPlaceholders)
{
    const std::vector<std::pair<const char *, const char *>> table{
        {"shadowsocks", "Shadowsocks"}, {"shadowsocksr", "ShadowsocksR"}, {"vless", "VLESS"}, {"vmess", "VMess"},
        {"hysteria2", "Hysteria2"},    {"tuic", "TUIC"},                 {"awg", "Awg"},     {"dnstt", "DNSTT"},
        {"xray", "xray"},              {"", "?"},                        {"foo", "Foo"},     {"VLESS", "VLESS"},
        {"ürün", "Ürün"},
    };
    // Known types map to fixed spellings, an empty type to ?, and xray stays lower case. An
    // already upper-case VLESS is left as it is, and other types get a capital first letter, ü
    // included.
    for (const auto &[type, name] : table)
        EXPECT_EQ(protocolName(QString::fromUtf8(type)), QString::fromUtf8(name)) << type;

    // Each line is cut at its § part and its trailing spaces are dropped. "a § x\nsecond  " keeps
    // a and second on two lines, and a tag starting with § leaves nothing.
    EXPECT_EQ(placeholderTagDisplay(QStringLiteral("Berlin 1 \u00A7 sub:abc  ")), "Berlin 1");
    EXPECT_EQ(placeholderTagDisplay(QStringLiteral("a \u00A7 x\nsecond  ")), "a\nsecond");
    EXPECT_EQ(placeholderTagDisplay(QStringLiteral("plain tag")), "plain tag");
    EXPECT_EQ(placeholderTagDisplay(QStringLiteral("\u00A7only")), "");
}

TEST(KeepTagsCounts, SmallCountriesAndSeededCounts)
{
    QHash<QString, int> counts{{"DE", 5}, {"FR", 2}, {"CA", 1}, {"NL", 1}, {"TR", 1}, {"US", 1}, {"GB", 3}};
    // DE with 5 and GB with 3 stay alone. FR with 2, then CA, NL and TR with 1 each, fill +0 with
    // five proxies, and US starts +1.
    const SmallCountryGroups groups = smallCountryGroups(counts);
    EXPECT_EQ(groups.codesOf.value("+0"), (QStringList{"FR", "CA", "NL", "TR"}));
    EXPECT_EQ(groups.codesOf.value("+1"), QStringList{"US"});
    EXPECT_FALSE(groups.groupOf.contains("DE"));
    EXPECT_FALSE(groups.groupOf.contains("GB"));
    EXPECT_EQ(groups.groupOf.value("US"), "+1");

    // Selected keys stay with 0; most first, then by key.
    const auto options = facetCounts({"VLESS", "Trojan", "VLESS", "SOCKS", "Trojan"}, {"WARP", "SOCKS"});
    // Trojan and VLESS tie at 2 and are ordered by key. WARP is only selected, so it stays at 0,
    // while SOCKS, both seen and selected, counts 1.
    const std::vector<FacetCount> expected{{"Trojan", 2}, {"VLESS", 2}, {"SOCKS", 1}, {"WARP", 0}};
    EXPECT_EQ(options, expected);
}

TEST(KeepTagsState, NotLiveShowsEveryMatchingTagAndGroupsCountries)
{
    std::vector<KeepTagsState::Proxy> proxies;
    const std::vector<std::pair<const char *, int>> countries{{"DE", 5}, {"FR", 2}, {"CA", 1},
                                                               {"NL", 1}, {"TR", 1}, {"US", 1}};
    // Profile indices run DE 0 to 4, FR 5 and 6, CA 7, NL 8, TR 9 and US 10, then the proxy with
    // no country at 11.
    for (const auto &[code, n] : countries)
        for (int i = 0; i < n; ++i)
            proxies.push_back({flag(code) + QStringLiteral(" %1 %2").arg(QString::fromLatin1(code)).arg(i),
                               QStringLiteral("vless")});
    proxies.push_back({QStringLiteral("no country"), QStringLiteral("trojan")});
    // gone is not in the profile and is dropped, leaving index 6, the second FR proxy, as the only
    // chosen tag.
    KeepTagsState s(proxies, {QStringLiteral("gone"), proxies[6].tag});
    s.rebuild();

    EXPECT_FALSE(s.live());
    EXPECT_EQ(s.shown().size(), proxies.size());
    EXPECT_EQ(s.chosenTags(), QStringList{proxies[6].tag});
    EXPECT_EQ(s.asleepCount(), 0);
    EXPECT_EQ(s.countryEntry(0), "DE");
    EXPECT_EQ(s.countryEntry(5), "+0");
    EXPECT_EQ(s.countryEntry(10), "+1");
    EXPECT_EQ(s.countryEntry(11), "*");
    // +0 counts five: two FR plus one each of CA, NL and TR.
    const std::vector<FacetCount> expected{{"DE", 5}, {"+0", 5}, {"+1", 1}, {"*", 1}};
    EXPECT_EQ(s.countryOptions(), expected);

    // A region whose proxies the protocol filter leaves out keeps its place at 0.
    s.setCountryFilter({QStringLiteral("+1")});
    s.setProtocolFilter({QStringLiteral("Trojan")});
    s.setShowChosen(false);
    s.rebuild();
    EXPECT_TRUE(s.shown().empty());
    bool found = false;
    for (const auto &o : s.countryOptions())
        if (o.key == "+1") {
            found = true;
            EXPECT_EQ(o.count, 0);
        }
    EXPECT_TRUE(found);
    // Index 6 is FR, outside the +1 filter and not Trojan, so with the switch off it is the one
    // chosen tag left unshown.
    EXPECT_EQ(s.chosenNotShown(), std::vector<int>{6});
    // With the switch on, the chosen tag shows whatever the filters say.
    s.setShowChosen(true);
    s.rebuild();
    EXPECT_EQ(s.shown(), std::vector<int>{6});
    EXPECT_TRUE(s.chosenNotShown().empty());
}

TEST(KeepTagsState, LiveStatusesOrdersAndFastest)
{
    std::vector<KeepTagsState::Proxy> proxies;
    for (const char *tag : {"a", "b", "c", "d", "e", "asleep"})
        proxies.push_back({QString::fromLatin1(tag), QStringLiteral("vless")});
    KeepTagsState s(proxies, {});
    // a at 120 and d at 80 answer, and b is expected to answer by its sort delay of 300 despite
    // delay 0. c at 65000 and e at 0 do not answer; asleep is missing from the group, and the
    // stranger is ignored.
    auto live = groupOf({outbound("a", 120), outbound("b", 0, 300), outbound("c", 65000), outbound("d", 80),
                         outbound("e", 0), outbound("not in profile", 5)});
    s.setLive(live);
    s.rebuild();
    ASSERT_TRUE(s.live());
    EXPECT_EQ(s.asleepCount(), 1);
    EXPECT_TRUE(s.paused(5));
    // Answering only: the ones with a usable delay.
    EXPECT_EQ(tagsOf(s, s.shown()), (QStringList{"a", "b", "d"}));
    EXPECT_EQ(s.statusCount(KeepTagsStatus::answering), 3);
    EXPECT_EQ(s.statusCount(KeepTagsStatus::paused), 1);

    s.flipStatus(KeepTagsStatus::answering);
    s.setSort(KeepTagsSort::ping);
    s.rebuild();
    // Ping order puts d, a and b by their delays, then c and e, then the asleep proxy last.
    EXPECT_EQ(tagsOf(s, s.shown()), (QStringList{"d", "a", "b", "c", "e", "asleep"}));
    EXPECT_EQ(tagsOf(s, s.fastestShown(2)), (QStringList{"d", "a"}));
    EXPECT_EQ(tagsOf(s, s.shownLive()), (QStringList{"d", "a", "b", "c", "e"}));

    // Both statuses: awake proxies without a delay are the ones left out.
    s.flipStatus(KeepTagsStatus::answering);
    s.flipStatus(KeepTagsStatus::paused);
    s.setSort(KeepTagsSort::profile);
    s.rebuild();
    // Answering plus paused shows a, b, d and asleep; c and e are awake but have no usable delay.
    EXPECT_EQ(tagsOf(s, s.shown()), (QStringList{"a", "b", "d", "asleep"}));

    // A stand-in for the sleeping one: its tag and protocol, no measurement.
    const auto placeholder = s.info(5);
    EXPECT_EQ(placeholder.tag(), "asleep");
    EXPECT_EQ(placeholder.type(), "VLESS");
    EXPECT_EQ(placeholder.urltestdelay(), 0);

    // A proxy the core reports resting sleeps too, and is never pinged or tested.
    auto resting = outbound("e", 0, 40);
    resting.set_resting(true);
    // Only a and the resting e are live now. b, c and d drop out alongside asleep, and e rests, so
    // five sleep and only a is shown live.
    s.setLive(groupOf({outbound("a", 120), resting}));
    s.rebuild();
    EXPECT_TRUE(s.paused(4));
    EXPECT_EQ(s.asleepCount(), 5);
    EXPECT_EQ(tagsOf(s, s.shownLive()), QStringList{"a"});
}

TEST(KeepTagsState, SpeedOrdersEndInProfileOrder)
{
    std::vector<KeepTagsState::Proxy> proxies;
    for (const char *tag : {"slow", "none", "fast", "cached", "none2"})
        proxies.push_back({QString::fromLatin1(tag), QStringLiteral("vless")});
    auto slow = outbound("slow", 100);
    slow.set_downloadspeed(1000);
    slow.set_uploadspeed(9000);
    auto fast = outbound("fast", 100);
    fast.set_downloadspeed(5000);
    auto cached = outbound("cached", 100);
    cached.set_downloadspeed(9000);
    cached.set_downloadspeedcached(true);
    KeepTagsState s(proxies, {});
    s.setLive(groupOf({slow, outbound("none", 100), fast, cached, outbound("none2", 100)}));
    s.setSort(KeepTagsSort::download);
    s.rebuild();
    // Measured downloads go fastest first. cached, though highest, comes after them, and the
    // unmeasured none and none2 end in profile order.
    EXPECT_EQ(tagsOf(s, s.shown()), (QStringList{"fast", "slow", "cached", "none", "none2"}));
    s.setSort(KeepTagsSort::upload);
    s.rebuild();
    // Upload puts slow, the only proxy with an upload speed, first; the rest follow as fast,
    // cached, none and none2.
    EXPECT_EQ(tagsOf(s, s.shown()), (QStringList{"slow", "fast", "cached", "none", "none2"}));
}

TEST(KeepTagsState, OddInputs)
{
    // Repeated tags, "§" parts and line breaks; a long search full of pattern characters.
    std::vector<KeepTagsState::Proxy> proxies;
    // Fifty thousand entries carry twenty-five thousand tags, each appearing twice, and the chosen
    // list names p3 twice.
    for (int i = 0; i < 50'000; ++i)
        proxies.push_back({QStringLiteral("p%1 \u00A7 sub\nline").arg(i % 25'000), QStringLiteral("vless")});
    KeepTagsState s(proxies, {QStringLiteral("p3 \u00A7 sub\nline"), QStringLiteral("p3 \u00A7 sub\nline")});
    s.rebuild();
    EXPECT_EQ(s.count(), 25'000);
    EXPECT_EQ(s.chosenCount(), 1);
    // The search matches regardless of case and across the § and the line break, so every distinct
    // tag matches.
    s.setSearch(QStringLiteral("§ SUB\nL"));
    s.rebuild();
    EXPECT_EQ(s.shown().size(), 25'000u);
    // Ten thousand asterisks followed by pattern characters are expected to match no tag.
    s.setSearch(QString(10'000, u'*') + QStringLiteral(".+?[(\\"));
    s.setShowChosen(false);
    s.rebuild();
    EXPECT_TRUE(s.shown().empty());
    EXPECT_EQ(s.chosenNotShown().size(), 1u);

    // An empty tag and a live group of strangers: nothing shown from them, nothing breaks.
    KeepTagsState odd({{QString(), QString()}, {QStringLiteral("x"), QStringLiteral("socks")}}, {});
    auto strangers = groupOf({outbound("y", 50)});
    strangers->mutable_items(1)->mutable_ipinfo()->set_country_code("deu");
    odd.setLive(strangers);
    odd.rebuild();
    EXPECT_TRUE(odd.live());
    // Neither profile proxy is in the live group, so both are asleep. The empty protocol reads as
    // ?, and x has no country.
    EXPECT_EQ(odd.asleepCount(), 2);
    EXPECT_EQ(odd.protocolAt(0), "?");
    EXPECT_FALSE(odd.countryOf(1));
}

TEST(KeepTagsFacets, TitlesSearchAndPingColours)
{
    // ZA and FR, with one proxy each, form the single group +0.
    const SmallCountryGroups groups = smallCountryGroups({{"ZA", 1}, {"FR", 1}});
    std::vector<KeepTagsFacetModel::Option> options;
    for (const QString &key : {QStringLiteral("DE"), QStringLiteral("FR"), QStringLiteral("ZA")})
        options.push_back({key, countryOptionLabel(key, {}, QStringLiteral("Others")), countrySearchText(key, {}), 1});
    EXPECT_EQ(facetTitle(QStringLiteral("Region"), options, {}), "Region");
    // Three selected options read as the first option's flag and name plus the count of the rest.
    EXPECT_EQ(facetTitle(QStringLiteral("Region"), options, {"DE", "FR", "ZA"}), flag("DE") + "  Germany +2");
    // A selected key with no option shows as the key itself.
    EXPECT_EQ(facetTitle(QStringLiteral("Region"), options, {"XX"}), "XX");

    KeepTagsFacetModel model;
    model.setOptions({options[1], options[2]}, {});
    // The query is trimmed before matching, so fr finds FR by its code.
    model.setQuery(QStringLiteral(" fr "));
    EXPECT_TRUE(model.matches(0));
    EXPECT_TRUE(model.matches(1)); // South Africa, by its name
    model.setQuery(QStringLiteral("xy"));
    EXPECT_FALSE(model.matches(0));
    EXPECT_FALSE(model.matches(1));
    // Inside a group: found by a member's code or name.
    EXPECT_EQ(countrySearchText(QStringLiteral("+0"), groups), "FR France ZA South Africa");
    // A group's label joins its members' flags with two spaces, and the catch-all * takes the
    // given fallback label.
    EXPECT_EQ(countryOptionLabel(QStringLiteral("+0"), groups, QStringLiteral("Others")), flag("FR") + "  " + flag("ZA"));
    EXPECT_EQ(countryOptionLabel(QStringLiteral("*"), groups, QStringLiteral("Others")), "Others");

    // The ping colour changes at 800 and at 1500 in both themes, and stays the same within each
    // band, as checked at the band edges.
    for (const bool dark : {false, true}) {
        EXPECT_EQ(keepTagsPingColor(799, dark), keepTagsPingColor(1, dark));
        EXPECT_NE(keepTagsPingColor(800, dark), keepTagsPingColor(799, dark));
        EXPECT_EQ(keepTagsPingColor(1499, dark), keepTagsPingColor(800, dark));
        EXPECT_NE(keepTagsPingColor(1500, dark), keepTagsPingColor(1499, dark));
    }
}

} // namespace
} // namespace wendrake
