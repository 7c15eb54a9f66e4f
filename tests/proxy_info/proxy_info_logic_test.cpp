// What the proxy information dialog shows of an outbound, and the insecure-proxy texts.
#include "core/localization/translations_loader.h"
#include "features/proxy/widget/insecure_proxy.h"
#include "features/proxy/widget/proxy_info.h"
#include "features/proxy/widget/proxy_tile_logic.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace wendrake {
namespace {

// The test passes these two colours in as the theme's primary and error colours. Cases that expect
// a hint or a cross compare against them, so they check that the look reuses the colours it was
// given.
const QColor kPrimary(0xFF293CA0);
const QColor kError(0xFFBA1A1A);

// Builds an outbound whose display tag equals its tag and whose type defaults to "vless". Tests
// then overwrite only the fields a case needs, such as a different display tag or a status.
qcore::OutboundInfo outbound(const std::string &tag, const std::string &type = "vless")
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_tagdisplay(tag);
    o.set_type(type);
    return o;
}

TEST(ProxyInfo, PingTile)
{
    // Each row holds a delay, a sort delay, a dark flag, the expected text, centre kind, accent
    // and dim flag. Per the table, delay 0 with sort delay 120 shows "120" dimmed. Below 800 is
    // green, 800 to 1499 orange, and 1500 or more red. From 65000 up there is a cross in the error
    // colour. A negative delay, or a sort delay of 70000, falls back to the hint.
    struct Case {
        int delay, sortDelay;
        bool dark;
        QString value, centre;
        QColor colour;
        bool dim;
    };
    const QColor green(0xFF4CAF50), orange(0xFFFF6E40), red(0xFFF44336), lightGreen(0xFF8BC34A);
    const std::vector<Case> cases{
        {0, 120, false, u"120"_qs, u"value"_qs, green, true},
        {0, 0, false, {}, u"hint"_qs, kPrimary, false},
        {799, 0, false, u"799"_qs, u"value"_qs, green, false},
        {800, 0, false, u"800"_qs, u"value"_qs, orange, false},
        {1499, 0, false, u"1499"_qs, u"value"_qs, orange, false},
        {1500, 0, false, u"1500"_qs, u"value"_qs, red, false},
        {64999, 0, true, u"64999"_qs, u"value"_qs, QColor(0xFFFF5252), false},
        {65000, 0, false, {}, u"cross"_qs, kError, false},
        {std::numeric_limits<int>::max(), 10, false, {}, u"cross"_qs, kError, false},
        {-5, 0, false, {}, u"hint"_qs, kPrimary, false},
        {0, 70000, false, {}, u"hint"_qs, kPrimary, false},
        {100, 0, true, u"100"_qs, u"value"_qs, lightGreen, false},
    };
    for (const Case &c : cases) {
        // The second argument is the sort delay, the third the dark flag. The trailing "<<
        // c.delay" names the failing case in the test output.
        const SpeedTileLook t = pingTileOf(c.delay, c.sortDelay, c.dark, kPrimary, kError);
        EXPECT_EQ(t.valueText, c.value) << c.delay;
        EXPECT_EQ(t.centre, c.centre) << c.delay;
        EXPECT_EQ(t.accent, c.colour) << c.delay;
        EXPECT_EQ(t.dim, c.dim) << c.delay;
        // Whatever the delay, the test expects every ping tile to be tappable and never marked as
        // testing.
        EXPECT_TRUE(t.tappable);
        EXPECT_FALSE(t.testing);
    }
}

TEST(ProxyInfo, SpeedTiles)
{
    // Each row gives a speed, the cached, testing and group flags, the expected text and centre,
    // whether the tile is tappable, and the background alpha. A cached result halves the alpha
    // from 0.12 to 0.06. A speed of 0 shows a hint, or a dash that cannot be tapped for a group. A
    // negative speed shows a cross unless testing is on, which shows a spinner instead.
    struct Case {
        qint64 speed;
        bool cached, testing, group;
        QString value, centre;
        bool tappable;
        double background;
    };
    const std::vector<Case> cases{
        {500'000, false, false, false, u"4.0"_qs, u"value"_qs, true, 0.12},
        {500'000, true, false, false, u"4.0"_qs, u"value"_qs, true, 0.06},
        {-1, false, false, false, {}, u"cross"_qs, true, 0.12},
        {std::numeric_limits<qint64>::min(), false, false, false, {}, u"cross"_qs, true, 0.12},
        {0, false, false, false, {}, u"hint"_qs, true, 0.06},
        {0, false, false, true, {}, u"dash"_qs, false, 0.06},
        {-1, false, true, false, {}, u"spinner"_qs, true, 0.12},
        {std::numeric_limits<qint64>::max(), false, false, false, formatMbps(std::numeric_limits<qint64>::max()),
         u"value"_qs, true, 0.12},
    };
    for (const Case &c : cases) {
        const SpeedTileLook t = speedTileOf(c.speed, c.cached, c.testing, c.group, false, kPrimary, kError);
        EXPECT_EQ(t.valueText, c.value) << c.speed;
        EXPECT_EQ(t.centre, c.centre) << c.speed;
        EXPECT_EQ(t.tappable, c.tappable) << c.speed;
        EXPECT_DOUBLE_EQ(t.backgroundAlpha, c.background) << c.speed;
    }
    // The fifth argument is the dark flag. In the dark theme a failed speed still takes the error
    // colour passed in, and 1'250'000 takes light green.
    EXPECT_EQ(speedTileOf(-1, false, false, false, true, kPrimary, kError).accent, kError);
    EXPECT_EQ(speedTileOf(1'250'000, false, false, false, true, kPrimary, kError).accent, QColor(0xFF8BC34A));
}

TEST(ProxyInfo, StatusChipFactsAndSharing)
{
    struct Chip {
        qcore::Status status;
        std::string type;
        QString key;
        QColor light;
    };
    // READY with a type starting "Invalid:" is expected as failed in the error colour. The
    // out-of-range status 77 is expected to fall back to the ready key and green.
    const std::vector<Chip> chips{
        {qcore::CONNECTING, "vless", u"pages.proxies.status.connecting"_qs, kPrimary},
        {qcore::REGISTERING, "vless", u"pages.proxies.status.registering"_qs, kPrimary},
        {qcore::SEARCHING, "vless", u"pages.proxies.status.searching"_qs, kPrimary},
        {qcore::RECONNECTING, "vless", u"pages.proxies.status.reconnecting"_qs, QColor(0xFFFF5722)},
        {qcore::FAILED, "vless", u"pages.proxies.status.failed"_qs, kError},
        {qcore::READY, "Invalid: bad uuid", u"pages.proxies.status.failed"_qs, kError},
        {qcore::READY, "vless", u"pages.proxies.status.ready"_qs, QColor(0xFF388E3C)},
        {qcore::Status(77), "vless", u"pages.proxies.status.ready"_qs, QColor(0xFF388E3C)},
    };
    for (const Chip &c : chips) {
        qcore::OutboundInfo o = outbound("x", c.type);
        o.set_status(c.status);
        const StatusChipLook look = statusChipOf(o, false, kPrimary, kError);
        EXPECT_EQ(look.textKey, c.key) << c.type;
        EXPECT_EQ(look.colour, c.light) << c.type;
    }

    // The tag "Berlin § 2" differs from the display "Berlin ", so four facts are expected in
    // order: IP, organization, server as host:port, and the full tag.
    qcore::OutboundInfo o = outbound("Berlin § 2");
    o.set_tagdisplay("Berlin ");
    o.set_host("h.example");
    o.set_port(443);
    o.mutable_ipinfo()->set_ip("203.0.113.7");
    o.mutable_ipinfo()->set_org("Org");
    std::vector<InfoFact> facts = infoFactsOf(o);
    ASSERT_EQ(facts.size(), 4u);
    EXPECT_EQ(facts[0].labelKey, u"dialogs.proxyInfo.ip"_qs);
    EXPECT_EQ(facts[1].labelKey, u"dialogs.proxyInfo.organization"_qs);
    EXPECT_EQ(facts[2].value, u"h.example:443"_qs);
    EXPECT_EQ(facts[3].value, u"Berlin § 2"_qs);
    // A port of 0 drops the ":port" part, leaving only "h.example".
    o.set_port(0);
    EXPECT_EQ(infoFactsOf(o)[2].value, u"h.example"_qs);
    o.set_host("");
    o.set_port(443);
    // With an empty host and the display tag equal to the tag, only the IP and organization
    // remain. An outbound without IP info yields no facts at all.
    o.set_tagdisplay(o.tag());
    EXPECT_EQ(infoFactsOf(o).size(), 2u) << "no host, no server row; same tags, no full tag";
    EXPECT_TRUE(infoFactsOf(outbound("x")).empty());

    // The share name is trimmed: "Berlin " gives "Berlin". With an empty display tag the raw tag
    // is used, cut at "§" and trimmed, so " Paris § 1 " gives "Paris".
    EXPECT_EQ(proxyShareName(o), u"Berlin"_qs);
    qcore::OutboundInfo noDisplay = outbound(" Paris § 1 ");
    noDisplay.set_tagdisplay("");
    EXPECT_EQ(proxyShareName(noDisplay), u"Paris"_qs);

    struct Share {
        std::string tag, type;
        bool group, shared;
    };
    // Only the plain vless row may be shared. The DNS, Direct and block types, a tag carrying
    // "§hide§", and a group are all refused.
    const std::vector<Share> shares{
        {"a", "vless", false, true},  {"a", "DNS", false, false},         {"a", "Direct", false, false},
        {"a", "block", false, false}, {"a §hide§", "vless", false, false}, {"g", "selector", true, false},
    };
    for (const Share &s : shares) {
        qcore::OutboundInfo x = outbound(s.tag, s.type);
        x.set_isgroup(s.group);
        EXPECT_EQ(canShareProxy(x), s.shared) << s.tag << " " << s.type;
    }
}

// Delays tag each source. The opened copy (1) is the fallback. A same-tag member of the main
// groups (2) beats it. The main list's chain hop (3) beats the members. A same-tag item on the
// page (4) beats them all. Null page and main pointers return the opened copy.
TEST(ProxyInfo, LiveOutboundComesFromThePageThenTheMainGroups)
{
    qcore::OutboundInfo opened = outbound("p");
    opened.set_urltestdelay(1);
    qcore::OutboundGroup page;
    *page.add_items() = outbound("q");
    qcore::OutboundGroupList main;
    qcore::OutboundInfo inMain = outbound("p");
    inMain.set_urltestdelay(2);
    *main.add_items()->add_items() = inMain;
    EXPECT_EQ(liveOutbound(&page, &main, opened).urltestdelay(), 2);
    qcore::OutboundInfo hop = outbound("p");
    hop.set_urltestdelay(3);
    *main.mutable_chainhop() = hop;
    EXPECT_EQ(liveOutbound(&page, &main, opened).urltestdelay(), 3) << "the chain hop before the members";
    qcore::OutboundInfo onPage = outbound("p");
    onPage.set_urltestdelay(4);
    *page.add_items() = onPage;
    EXPECT_EQ(liveOutbound(&page, &main, opened).urltestdelay(), 4);
    EXPECT_EQ(liveOutbound(nullptr, nullptr, opened).urltestdelay(), 1);
}

TEST(InsecureProxy, ReasonTextsInEnglishAndPersian)
{
    const Translations en;
    // The Persian and German translations are built through test::run, while English is the
    // default-constructed Translations.
    const auto fa = test::run(build(AppLocale::fa));
    const auto de = test::run(build(AppLocale::de));
    struct Case {
        QString reason;
        QString english;
    };
    const std::vector<Case> cases{
        {u"plaintext"_qs, en.pages.proxies.insecure.plaintext()},
        {u"no_cipher"_qs, en.pages.proxies.insecure.noCipher()},
        {u"weak_cipher"_qs, en.pages.proxies.insecure.weakCipher()},
        {u"tls_insecure"_qs, en.pages.proxies.insecure.tlsInsecure()},
        {u"Plaintext"_qs, u"The core marked this proxy as not secure (Plaintext)."_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(insecureReasonText(en, c.reason), c.english) << c.reason.toStdString();
        const QString persian = insecureReasonText(*fa, c.reason);
        EXPECT_NE(persian, c.english) << c.reason.toStdString();
        // U+0627 is the Arabic-script alef, which shows that the Persian text really uses Persian
        // letters.
        EXPECT_TRUE(persian.contains(QChar(0x0627))) << "Persian letters: " << persian.toStdString();
        EXPECT_EQ(insecureReasonText(*de, c.reason), c.english) << "German reads English";
    }
    EXPECT_TRUE(en.pages.proxies.insecure.noCipher().contains(u"(method \"none\")"_qs));
    EXPECT_TRUE(insecureReasonText(*fa, u"Plaintext"_qs).contains(u"(Plaintext)"_qs));
    EXPECT_EQ(fa->pages.proxies.insecure.badge(), u"ناامن"_qs);
    EXPECT_EQ(de->pages.proxies.insecure.badge(), u"Not secure"_qs);
    // A 5000-character reason must appear whole in the generic text, so long reasons are not cut
    // short.
    const QString longReason(5000, QLatin1Char('r'));
    EXPECT_TRUE(insecureReasonText(en, longReason).contains(longReason));
}

} // namespace
} // namespace wendrake
