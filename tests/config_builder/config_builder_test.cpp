/*
 * Drives the config builder through BuilderFixture. Each test updates stored options via providers
 * read from container, calls turn(), then inspects the built SingboxConfigOption through options()
 * or its JSON through document(). builds counts the option objects produced, so tests can check
 * that a core option change yields exactly one new object and that other options yield none. The
 * cases cover how stored choices map to core fields, fixed values, the trace-session log level and
 * the route rule list.
 */
#include "option_changes.h"

#include "quorvelcore/route_rule_json.h"

#include <gtest/gtest.h>

namespace wendrake::test {
namespace {

using namespace std::chrono_literals;

// An empty subclass gives these tests their own suite name over the shared fixture.
class ConfigBuilder : public BuilderFixture {};

TEST_F(ConfigBuilder, ServiceModesBecomeTheThreeSwitches)
{
    struct Case {
        ServiceMode mode;
        bool tun, router, systemProxy;
    };
    // tun and router both turn on enableTun, router also sets routerMode, systemProxy sets only
    // the system proxy, and proxy sets none of the three.
    for (const Case c : {Case{ServiceMode::tun, true, false, false}, Case{ServiceMode::router, true, true, false},
                         Case{ServiceMode::systemProxy, false, false, true},
                         Case{ServiceMode::proxy, false, false, false}}) {
        SCOPED_TRACE(enumName(c.mode).toStdString());
        run(container->read(ConfigOptions::serviceMode)->update(c.mode));
        turn();
        const SingboxConfigOption o = options();
        EXPECT_EQ(o.enableTun, c.tun);
        EXPECT_EQ(o.routerMode, c.router);
        EXPECT_EQ(o.setSystemProxy, c.systemProxy);
    }
}

TEST_F(ConfigBuilder, ATraceSessionTellsTheCoreWhenAndToWhatItFallsBack)
{
    // Tomorrow at noon, local time, as the trace session stores its end.
    const QDateTime noon(QDate::currentDate().addDays(1), QTime(12, 0), Qt::LocalTime);
    // The end is stored without a zone, so it parses as local time, as the assertion below
    // confirms.
    const QString stored = noon.toString(Qt::ISODateWithMs);
    const auto until = IsoDateTime::parse(stored);
    ASSERT_TRUE(until && !until->isUtc);

    struct Case {
        const char *name;
        LogLevel level;
        std::optional<QString> until, before;
        bool told;
    };
    // The core is told only when the level is trace, the session has not ended, and a real level
    // other than trace was saved (info here). Each other row changes one of those conditions and
    // expects neither until nor after.
    const Case cases[] = {
        {"warn, whatever the session holds", LogLevel::warn, stored, u"info"_qs, false},
        {"trace with a session from info", LogLevel::trace, stored, u"info"_qs, true},
        {"trace with a session from trace", LogLevel::trace, stored, u"trace"_qs, false},
        {"trace with no saved level", LogLevel::trace, stored, std::nullopt, false},
        {"trace with an unknown saved level", LogLevel::trace, stored, u"loud"_qs, false},
        {"trace with a session that is over", LogLevel::trace, u"2001-01-01T00:00:00.000"_qs, u"info"_qs, false},
        {"trace without a session", LogLevel::trace, std::nullopt, u"info"_qs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three updates run in each row, so a row never inherits the previous row's session or
        // level.
        run(container->read(TraceSessionNotifier::until)->update(c.until));
        run(container->read(TraceSessionNotifier::levelBeforeName)->update(c.before));
        run(container->read(ConfigOptions::logLevel)->update(c.level));
        turn();
        const SingboxConfigOption o = options();
        if (c.told) {
            ASSERT_TRUE(o.logLevelUntil.has_value());
            // The local end is passed on as UTC for the same instant, which is why the JSON text
            // ends in Z.
            EXPECT_TRUE(o.logLevelUntil->isUtc);
            EXPECT_EQ(o.logLevelUntil->instant, until->instant);
            EXPECT_EQ(o.logLevelAfter, LogLevel::info);
            EXPECT_TRUE(document()["log-level-until"].get<std::string>().ends_with("Z"));
        } else {
            EXPECT_EQ(o.logLevelUntil, std::nullopt);
            EXPECT_EQ(o.logLevelAfter, std::nullopt);
        }
    }
}

TEST_F(ConfigBuilder, HopModesNameTheWarpTunnelOrTheChainMode)
{
    struct Case {
        ChainMode mode;
        WarpTunnel tunnel;
        const char *expected;
    };
    // For warp the mode text follows the tunnel, so masque gives warp_masque and wireguard gives
    // plain warp. For psiphon the tunnel setting is ignored.
    for (const Case c : {Case{ChainMode::warp, WarpTunnel::masque, "warp_masque"},
                         Case{ChainMode::warp, WarpTunnel::auto_, "warp_auto"},
                         Case{ChainMode::warp, WarpTunnel::wireguard, "warp"},
                         Case{ChainMode::warp, WarpTunnel::amneziaWg, "warp_awg"},
                         Case{ChainMode::psiphon, WarpTunnel::masque, "psiphon"}}) {
        SCOPED_TRACE(c.expected);
        // Both hops get the same settings, so each row checks both mode texts.
        run(container->read(ConfigOptions::extraSecurityMode)->update(c.mode));
        run(container->read(ConfigOptions::extraSecurityWarpTunnel)->update(c.tunnel));
        run(container->read(ConfigOptions::unblockerMode)->update(c.mode));
        run(container->read(ConfigOptions::unblockerWarpTunnel)->update(c.tunnel));
        turn();
        EXPECT_EQ(options().extraSecurity.mode, QString::fromLatin1(c.expected));
        EXPECT_EQ(options().unblocker.mode, QString::fromLatin1(c.expected));
    }
}

TEST_F(ConfigBuilder, WarpBlocksAtTheirDefaultsAreSentAsNull)
{
    // In a fresh store all three warp blocks sit at their defaults and are sent as null.
    const OptionJson fresh = document()["unblocker"]["warp"];
    for (const char *key : {"scanner", "masque", "awg"})
        EXPECT_TRUE(fresh[key].is_null()) << key;

    SingboxWarpScannerOption scanner;
    scanner.searchNoise = false;
    run(container->read(ConfigOptions::unblockerWarpScanner)->update(scanner));
    run(container->read(ConfigOptions::unblockerWarpAwg)->update(changedAwg()));
    turn();
    // One changed scanner member sends the whole scanner block, while the untouched masque stays
    // null.
    const OptionJson warp = document()["unblocker"]["warp"];
    EXPECT_EQ(warp["scanner"], scanner.toJson()) << "the whole block, not the changed member";
    EXPECT_EQ(warp["awg"], changedAwg().toJson());
    EXPECT_TRUE(warp["masque"].is_null());
}

TEST_F(ConfigBuilder, TheExtraSecurityHopTakesTheEndpointItsProfileAssigns)
{
    // These settings go to the unblocker hop only. The extra-security hop keeps the profile
    // endpoint, empty clean IP, zero port and no masque or awg, while the unblocker keeps port
    // 2408.
    run(container->read(ConfigOptions::unblockerWarpEndpoint)->update(WarpEndpointSource::custom));
    run(container->read(ConfigOptions::unblockerWarpCleanIp)->update(u"162.159.192.1"_qs));
    run(container->read(ConfigOptions::unblockerWarpPort)->update(2408));
    run(container->read(ConfigOptions::unblockerWarpMasque)->update(changedMasque()));
    turn();
    const SingboxExtraSecurityWarpOption warp = options().extraSecurity.warp;
    EXPECT_EQ(warp.endpoint, WarpEndpointSource::profile);
    EXPECT_EQ(warp.cleanIp, QString());
    EXPECT_EQ(warp.cleanPort, 0);
    EXPECT_EQ(warp.masque, std::nullopt);
    EXPECT_EQ(warp.awg, std::nullopt);
    EXPECT_EQ(options().unblocker.warp.cleanPort, 2408);
}

TEST_F(ConfigBuilder, FixedValuesWhateverTheStoreHolds)
{
    // Even with chainStatus stored as unblocker, the document sends chain-status off. The keys
    // checked below are constants as well.
    run(container->read(ConfigOptions::chainStatus)->update(ChainStatus::unblocker));
    turn();
    const OptionJson d = document();
    EXPECT_EQ(d["execute-config-as-is"], false);
    EXPECT_TRUE(d["ipinfo-url"].is_null());
    EXPECT_EQ(d["keep-top"], -1);
    EXPECT_EQ(d["keep-top-quick"], false);
    for (const char *key : {"keep-top-countries", "keep-top-pinned", "keep-tags"})
        EXPECT_EQ(d[key], OptionJson::array()) << key;
    EXPECT_EQ(d["chain-status"], "off");
    // The document has exactly 50 keys, so adding a field means changing this count.
    EXPECT_EQ(d.size(), 50u);
}

TEST_F(ConfigBuilder, EveryCoreOptionAndTheRuleListGiveOneNewObjectEach)
{
    // apply changes one option, and the builder must produce exactly one new object that differs
    // from the previous one.
    for (const OptionChange &c : coreOptionChanges()) {
        SCOPED_TRACE(c.name);
        const SingboxConfigOption before = options();
        const int seen = builds;
        apply(c);
        // The built-in rules follow the region: its change may bring the new list as well.
        if (std::string_view(c.name) == "region")
            EXPECT_GT(builds, seen);
        else
            EXPECT_EQ(builds, seen + 1);
        EXPECT_FALSE(options() == before);
    }

    const int seen = builds;
    // Adding a rule through the rules notifier counts as one build.
    config::Rule rule;
    rule.set_name("mine");
    rule.set_outbound(config::block);
    rule.add_domain("ads.example");
    const auto rules = container->read(rulesNotifierProvider);
    run(rules->addRule(rule));
    turn();
    EXPECT_EQ(builds, seen + 1);
    // The rules go as the core reads them: proto3 JSON of the list in its order.
    config::RouteRule message;
    for (const config::Rule &r : rules->rules())
        *message.add_rules() = r;
    // The options must equal routeRuleToProto3Json of a message rebuilt from rules(), and the
    // added rule must come first.
    EXPECT_EQ(options().routeRule, routeRuleToProto3Json(message));
    EXPECT_EQ(options().routeRule["rules"][0]["name"], "mine");
}

TEST_F(ConfigBuilder, OptionsOutsideTheCoresDocumentGiveNoNewObject)
{
    const SingboxConfigOption before = options();
    // These options are stored but are not part of the core's document, so changing them must
    // trigger no build and leave the options equal.
    const std::vector<OptionChange> outside{
        change("fragmentPackets", ConfigOptions::fragmentPackets, QStringLiteral("1-3")),
        change("speedTestDirection", ConfigOptions::speedTestDirection, SpeedTestDirection::both),
        change("hideLocalProxyOnPick", ConfigOptions::hideLocalProxyOnPick, true),
        change("uploadTestSize", ConfigOptions::uploadTestSize, 5),
        change("chainStatus", ConfigOptions::chainStatus, ChainStatus::extraSecurity),
    };
    for (const OptionChange &c : outside)
        apply(c);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(options(), before);
}

TEST_F(ConfigBuilder, AnUnreadableRuleFileFailsTheRead)
{
    // Resets follow and makes a fresh container, so the unreadable route_rule.proto is written
    // before the first read of the options.
    follow = {};
    container = makeContainer();
    ASSERT_TRUE(openStore(*container));
    writeFile(QDir(dirPath()).filePath(u"route_rule.proto"_qs), QByteArray("\xff\xff\xff garbage"));
    // The bad rule file makes reading the combined options throw rather than fall back to an empty
    // list.
    EXPECT_ANY_THROW(container->read(ConfigOptions::singboxConfigOptions));
}

} // namespace
} // namespace wendrake::test
