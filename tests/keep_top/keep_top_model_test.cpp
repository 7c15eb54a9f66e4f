// Keep-top's read view, flags in tags, the proxy list of a configuration and the footer's counts.
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/keep_top/profile_proxies.h"

#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

// Builds a local profile with a fixed id and name; only the override and an optional header vary,
// and the header is stored under "keep-top" in populatedHeaders.
ProfileEntity profileWith(std::optional<UserOverride> user, std::optional<nlohmann::json> keepTopHeader = {})
{
    LocalProfileEntity local;
    local.id = QStringLiteral("00000001-0000-4000-8000-000000000000");
    local.name = QStringLiteral("p");
    local.userOverride = std::move(user);
    if (keepTopHeader)
        local.populatedHeaders = nlohmann::json{{"keep-top", *keepTopHeader}};
    return ProfileEntity::local(local);
}

TEST(KeepTopProfileTest, ValuesInForceAndWhenKeepTopIsOffered)
{
    // With no override and no header the count is 5 and keep-top is in force, but it is offered
    // only above 20 proxies: 20 gives false and 21 gives true.
    const auto plain = profileWith(std::nullopt);
    EXPECT_EQ(KeepTopProfile::keepTop(plain), 5);
    EXPECT_TRUE(KeepTopProfile::keepsTop(plain));
    EXPECT_FALSE(KeepTopProfile::offersKeepTop(plain, 20));
    EXPECT_TRUE(KeepTopProfile::offersKeepTop(plain, 21));

    struct HeaderCase {
        nlohmann::json header;
        int keepTop;
        bool offered;
    };
    // A header string is trimmed and read as a number (" 10 " gives 10), and a JSON number is
    // taken as is (12); -1 is accepted as "all". The values -2 and 0 and plain text fall back to
    // 5. Each accepted header here offers keep-top even at 5 proxies, well under the threshold of
    // 21.
    for (const auto &c : std::vector<HeaderCase>{{" 10 ", 10, true}, {"-2", 5, false}, {"0", 5, false},
                                                 {"abc", 5, false}, {"-1", -1, true}, {12, 12, true}}) {
        const auto p = profileWith(std::nullopt, c.header);
        EXPECT_EQ(KeepTopProfile::keepTop(p), c.keepTop) << c.header.dump();
        EXPECT_EQ(KeepTopProfile::offersKeepTop(p, 5), c.offered) << c.header.dump();
    }

    UserOverride tags;
    tags.keepTop = 3;
    tags.keepTags = QStringList{"a"};
    // Hand-picked tags switch off the counted keep-top even with keepTop 3, while the feature
    // stays offered.
    EXPECT_FALSE(KeepTopProfile::keepsTop(profileWith(tags)));
    EXPECT_TRUE(KeepTopProfile::offersKeepTop(profileWith(tags), 5));

    UserOverride all;
    all.keepTop = -1;
    // keepTop -1 alone keeps nothing back, but once countries are set the filter itself counts as
    // keeping.
    EXPECT_FALSE(KeepTopProfile::keepsTop(profileWith(all)));
    all.keepTopCountries = QStringList{"DE"};
    EXPECT_TRUE(KeepTopProfile::keepsTop(profileWith(all)));
}

TEST(KeepTopFlagsTest, CountriesFromTagsAndBack)
{
    const QString de = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString nl = QStringLiteral("\U0001F1F3\U0001F1F1");
    EXPECT_EQ(countryOf(de + QStringLiteral(" Berlin")), QStringLiteral("DE"));
    // The first adjacent pair of indicators is read, wherever it stands in the tag; nl comes
    // before de here, so NL wins.
    EXPECT_EQ(countryOf(QStringLiteral("x ") + nl + de), QStringLiteral("NL"));
    // One lone indicator, or two apart, is no flag.
    EXPECT_FALSE(countryOf(QStringLiteral("\U0001F1E9 Berlin")));
    EXPECT_FALSE(countryOf(QStringLiteral("\U0001F1E9 \U0001F1EA")));
    // A broken surrogate next to an indicator does not make one.
    QString broken = QStringLiteral("\U0001F1E9");
    // A high surrogate with no low half is appended, leaving an indicator beside a broken pair.
    broken.append(QChar(0xD83C));
    EXPECT_FALSE(countryOf(broken));
    EXPECT_FALSE(countryOf(QString()));
    // An empty tag and a long tag with no indicators both give nothing rather than failing.
    EXPECT_FALSE(countryOf(QString(10000, QLatin1Char('x'))));
    EXPECT_EQ(flagOf(QStringLiteral("DE")), de);
    // flagOf and countryOf turn a two-letter code into its flag and back again.
    EXPECT_EQ(countryOf(flagOf(QStringLiteral("NL"))), QStringLiteral("NL"));
}

TEST(ProfileProxiesTest, ProxiesOfAConfiguration)
{
    const auto config = R"({
      "outbounds": [
        {"type": "direct", "tag": "direct"}, {"type": "block", "tag": "x-block"},
        {"type": "selector", "tag": "select"}, {"type": "urltest", "tag": "lowest"},
        {"type": "dns", "tag": "dns-out"}, {"type": "vless", "tag": "one"},
        "not an object", {"type": "trojan", "tag": "two", "tls": {"tag": 5}},
        {"type": "vless", "tag": "secret\u00a7hide\u00a7"}, {"tag": "untyped"}, {"type": "vmess"}
      ],
      "endpoints": [{"type": "wireguard", "tag": "wg"}],
      "route": {"outbounds": 3}
    })";
    // Direct, block, selector, urltest and dns outbounds are dropped, as are the non-object entry
    // and the vless whose tag carries § marks; the nested "tls" tag and route.outbounds do not
    // disturb the result. Entries missing a type or a tag stay, with an empty string in its place,
    // and endpoints follow the outbounds.
    const auto proxies = profileProxies(config);
    ASSERT_TRUE(proxies) << proxies.error().toStdString();
    const std::vector<ProfileProxy> expected{{"one", "vless"}, {"two", "trojan"}, {"untyped", ""},
                                             {"", "vmess"},    {"wg", "wireguard"}};
    EXPECT_EQ(*proxies, expected);

    struct Case {
        std::string text;
        std::optional<size_t> count; // none: an error
    };
    // Text the parser refuses or that is not one object gives an empty list: bad syntax, empty
    // text, a top-level array, trailing text, a lone surrogate escape and a repeated key. An error
    // comes only from a parsed object whose outbounds or endpoints, or an entry's type or tag, has
    // the wrong JSON type. Null outbounds give 0, and an entry with a null tag still counts.
    const std::vector<Case> cases{
        {"not json", 0},
        {"", 0},
        {"[1, 2]", 0},
        {R"({"outbounds": {"type": "vless"}})", std::nullopt},
        {R"({"endpoints": "x"})", std::nullopt},
        {R"({"outbounds": null})", 0},
        {R"({"outbounds": [{"type": 5, "tag": "a"}]})", std::nullopt},
        {R"({"outbounds": [{"type": "vless", "tag": ["a"]}]})", std::nullopt},
        {R"({"outbounds": [{"type": "vless", "tag": null}]})", 1},
        {R"({"outbounds": [{"type": "vless", "tag": "a"}]} trailing)", 0},
        {R"({"outbounds": [{"type": "vless", "tag": "\ud800"}]})", 0},
        {R"({"outbounds": [{"type": "vless", "tag": "a"}], "outbounds": []})", 0},
    };
    for (const auto &c : cases) {
        const auto result = profileProxies(c.text);
        if (c.count) {
            ASSERT_TRUE(result) << c.text;
            EXPECT_EQ(result->size(), *c.count) << c.text;
        } else {
            EXPECT_FALSE(result) << c.text;
        }
    }

    // Deep nesting costs no recursion.
    std::string deep = R"({"outbounds": [{"type": "vless", "tag": "a", "x": )";
    // 200000 nested brackets inside one entry parse without recursion, and the entry still counts
    // once.
    deep += std::string(200000, '[') + std::string(200000, ']') + "}]}";
    const auto nested = profileProxies(deep);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->size(), 1u);
}

TEST(ProfileProxiesTest, ReadingAFileOnAWorker)
{
    QTemporaryDir dir;
    // A missing file gives an empty list, not an error.
    EXPECT_TRUE(test::run(readProfileProxies(dir.filePath(QStringLiteral("absent.json"))))->empty());
    QFile file(dir.filePath(QStringLiteral("c.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"outbounds": [{"type": "vless", "tag": "a"}, {"type": "vless", "tag": "a"}]})");
    file.close();
    const auto count = test::run(readProxyCount(file.fileName()));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 2); // repeated tags are two proxies
    // proxyCountOrZero turns an error into 0 and passes a number through unchanged.
    EXPECT_EQ(proxyCountOrZero(AsyncValue<int>::error(ProviderError{QStringLiteral("x")})), 0);
    EXPECT_EQ(proxyCountOrZero(AsyncValue<int>::data(4)), 4);
}

// Builds a proxy entry; by default it is READY and awake, with sortDelay 0 and an empty country
// code.
qcore::OutboundInfo live(const std::string &tag, int delay, qcore::Status status = qcore::READY, bool resting = false,
                         int sortDelay = 0, const std::string &country = {})
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_urltestdelay(delay);
    o.set_status(status);
    o.set_resting(resting);
    o.set_sortdelay(sortDelay);
    o.mutable_ipinfo()->set_country_code(country);
    return o;
}

// The pointers point into items, so items must outlive the returned vector.
std::vector<const qcore::OutboundInfo *> pointers(const std::vector<qcore::OutboundInfo> &items)
{
    std::vector<const qcore::OutboundInfo *> out;
    for (const auto &o : items)
        out.push_back(&o);
    return out;
}

TEST(KeepTopCountsTest, TestedCountsAndFasterRegions)
{
    qcore::OutboundInfo group = live("lowest", 50);
    group.set_isgroup(true);
    // The group entry and the edge delays 0, 70000 and INT32_MIN are mixed in with the plain
    // cases; the pair (2, 1) is what these six entries must give.
    const std::vector<qcore::OutboundInfo> tested{live("a", 80), live("b", 0, qcore::FAILED), live("c", 70000),
                                                  live("d", 0), group, live("e", INT32_MIN)};
    EXPECT_EQ(testedCounts(pointers(tested)), std::make_pair(2, 1));

    // Two proxies are awake, at 150 and 300; the resting ones carry a country in ipinfo in either
    // letter case, a flag only in the tag together with a sortDelay, or nothing at all.
    const std::vector<qcore::OutboundInfo> regions{
        live("awake1", 150),
        live("awake2", 300),
        live("nl", 90, qcore::READY, true, 0, "nl"),
        live("de", 50, qcore::READY, true, 0, "DE"),
        live("\U0001F1EB\U0001F1F7 fr", 0, qcore::READY, true, 120),
        live("us", 200, qcore::READY, true, 0, "US"),
        live("nowhere", 10, qcore::READY, true),
    };
    EXPECT_EQ(fasterOutsideRegions(pointers(regions), {QStringLiteral("de")}), 2);
    // With no regions chosen nothing counts as outside, so the result is 0.
    EXPECT_EQ(fasterOutsideRegions(pointers(regions), {}), 0);
}

} // namespace
} // namespace wendrake
