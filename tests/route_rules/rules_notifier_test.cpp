/*
 * Tests of the route rule notifier, its rule file, the built-in rules and the rule codecs. The
 * fixture opens a preferences store and the app directories. Each test sets a region through the
 * config option, reads the notifier from the provider container and drives its operations with
 * run(). The results are compared as compact summaries of name, list order and enabled flag, both
 * in memory and as read back from the file with route_rule_file. Reloading invalidates the
 * provider, so the next read builds a fresh notifier that loads the file again.
 */
#include "features/route_rules/model/builtin_rule.h"
#include "features/route_rules/notifier/rules_notifier.h"

#include "core/localization/translations.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/route_rule_json.h"
#include "../preferences/preferences_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace wendrake::test {
namespace {

using google::protobuf::util::MessageDifferencer;

// Builds a rule that blocks by default and matches one domain made from the name, so "mine" gives
// "mine.example". Enabled and list_order stay unset and are left for the notifier to fill in.
config::Rule userRule(const char *name, config::Outbound outbound = config::block)
{
    config::Rule rule;
    rule.set_name(name);
    rule.set_outbound(outbound);
    rule.add_domain(std::string(name) + ".example");
    return rule;
}

// "name(order,on|off)" for every rule, so a failing list reads at a glance.
QStringList summary(const RuleList &rules)
{
    // Each entry reads like "b(0,on)", so a whole list compares as one string list.
    QStringList out;
    for (const config::Rule &r : rules)
        out << QStringLiteral("%1(%2,%3)")
                   .arg(QString::fromStdString(r.name()))
                   .arg(r.list_order())
                   .arg(r.enabled() ? u"on"_qs : u"off"_qs);
    return out;
}

// Fixture that gives each test a fresh container whose store is open and whose app directories are
// resolved before the test body runs.
class RulesFixture : public PreferencesFixture {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs against a half-ready
        // container.
        container = makeContainer();
        ASSERT_TRUE(openStore(*container));
        ASSERT_TRUE(run(container->future(appDirectoriesProvider)));
    }

    QString filePath() const { return QDir(dirPath()).filePath(u"route_rule.proto"_qs); }

    // Writes the region option, then turn() lets listeners such as a live notifier react before
    // the test checks anything.
    void setRegion(Region region)
    {
        run(container->read(ConfigOptions::region)->update(region));
        turn();
    }

    // The listen subscription in keep holds the notifier provider. It is opened only while none is
    // active, so repeated calls read the same notifier rather than a new one each time.
    std::shared_ptr<RulesNotifier> notifier()
    {
        if (!keep.active())
            keep = container->listen(rulesNotifierProvider, [](const auto &, const auto &) {});
        return container->read(rulesNotifierProvider);
    }

    // Reads the rule file back from disk. A missing or unreadable file records a test failure and
    // yields an empty list, so the comparison that follows also fails.
    RuleList stored() const
    {
        const auto list = route_rule_file::read(filePath());
        EXPECT_TRUE(list.has_value()) << "no rule file";
        return list.value_or(RuleList{});
    }

    void store(const RuleList &rules) { route_rule_file::write(filePath(), rules); }

    // A new notifier, which loads the file again.
    void reload()
    {
        // Drops the current notifier; the next notifier() call builds one that loads from disk.
        container->invalidate(rulesNotifierProvider);
        turn();
    }

    std::unique_ptr<ProviderContainer> container;
    Subscription keep;
};

// The ir region adds bypassRegion as a fourth built-in. Only bypassLan and bypassRegion start
// enabled.
TEST_F(RulesFixture, FirstStartHoldsTheBuiltInRulesOfTheRegion)
{
    setRegion(Region::ir);
    EXPECT_EQ(summary(notifier()->rules()),
              (QStringList{u"builtin:bypassLan(0,on)"_qs, u"builtin:systemDirect(1,off)"_qs,
                           u"builtin:blockAds(2,off)"_qs, u"builtin:bypassRegion(3,on)"_qs}));
    // Building the default list is not expected to create the file.
    EXPECT_FALSE(QFileInfo::exists(filePath())) << "loading never writes";

    // Closing the subscription first means no notifier is alive to react to the region change. The
    // reload then builds the list for Region::other, which has no bypassRegion, and still writes
    // nothing.
    keep.close();
    turn();
    setRegion(Region::other);
    reload();
    EXPECT_EQ(summary(notifier()->rules()),
              (QStringList{u"builtin:bypassLan(0,on)"_qs, u"builtin:systemDirect(1,off)"_qs,
                           u"builtin:blockAds(2,off)"_qs}));
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

// The stored list mixes a legacy built-in name, a disabled bypassLan, two blockAds copies, a
// bypassRegion under a region that has none, and user rules whose names only resemble built-in
// names.
TEST_F(RulesFixture, StoredBuiltInsAreRenewedLegacyNamesMappedAndDuplicatesDropped)
{
    setRegion(Region::other);
    config::Rule legacy;
    legacy.set_name("builtin:appleDirect");
    legacy.set_enabled(true);
    legacy.add_domain_suffix("apple.com");
    config::Rule lan = userRule("builtin:bypassLan");
    lan.set_enabled(false);
    config::Rule ads;
    ads.set_name("builtin:blockAds");
    ads.set_enabled(true);
    config::Rule ads2 = ads;
    ads2.set_enabled(false);
    config::Rule region;
    region.set_name("builtin:bypassRegion");
    // Stored order: mine, appleDirect, ads(on), lan(off), ads2(off), region, Builtin:blockAds,
    // bypassLan. appleDirect becomes systemDirect and keeps its enabled flag. The first blockAds
    // wins and ads2 is dropped. bypassRegion is dropped for Region::other. The six survivors are
    // renumbered 0 to 5.
    store({userRule("mine"), legacy, ads, lan, ads2, region, userRule("Builtin:blockAds"), userRule("bypassLan")});

    // mine stays off because userRule never sets enabled.
    const RuleList rules = notifier()->rules();
    EXPECT_EQ(summary(rules), (QStringList{u"mine(0,off)"_qs, u"builtin:systemDirect(1,on)"_qs,
                                           u"builtin:blockAds(2,on)"_qs, u"builtin:bypassLan(3,off)"_qs,
                                           u"Builtin:blockAds(4,off)"_qs, u"bypassLan(5,off)"_qs}));
    // The built-in content, whatever the stored copy held.
    config::Rule expectedDirect = builtin_rule::rule(BuiltinRule::systemDirect);
    // The expected rule is the built-in content plus only the stored enabled flag and the new list
    // order.
    expectedDirect.set_enabled(true);
    expectedDirect.set_list_order(1);
    EXPECT_TRUE(MessageDifferencer::Equals(rules[1], expectedDirect)) << rules[1].DebugString();
    // bypassLan's stored domain is gone and its twelve built-in CIDRs are back, while the stored
    // enabled=false survives.
    EXPECT_EQ(rules[3].domain_size(), 0);
    EXPECT_EQ(rules[3].ip_cidr_size(), 12);
    // A name differing from a built-in only in case is a user rule and keeps its own domain.
    EXPECT_EQ(rules[4].domain(0), "Builtin:blockAds.example");
}

TEST_F(RulesFixture, BuiltInRuleContentAndNames)
{
    // The built-in rule leaves enabled and list_order unset; those come from the stored list or
    // the notifier.
    const config::Rule lan = builtin_rule::rule(BuiltinRule::bypassLan);
    EXPECT_EQ(lan.name(), "builtin:bypassLan");
    EXPECT_EQ(lan.outbound(), config::direct);
    EXPECT_FALSE(lan.has_network());
    EXPECT_FALSE(lan.has_enabled());
    EXPECT_FALSE(lan.has_list_order());
    const std::vector<std::string> cidrs(lan.ip_cidr().begin(), lan.ip_cidr().end());
    EXPECT_EQ(cidrs, (std::vector<std::string>{"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8",
                                               "169.254.0.0/16", "224.0.0.0/4", "0.0.0.0/32", "fc00::/7",
                                               "fe80::/10", "::1/128", "ff00::/8", "::/128"}));
    // Rebuilding the rule from name, outbound and CIDRs alone and comparing equal shows the
    // built-in sets no other field.
    config::Rule onlyCidrs;
    onlyCidrs.set_name(lan.name());
    onlyCidrs.set_outbound(config::direct);
    *onlyCidrs.mutable_ip_cidr() = lan.ip_cidr();
    EXPECT_TRUE(MessageDifferencer::Equals(lan, onlyCidrs)) << "no other match values";

    const config::Rule direct = builtin_rule::rule(BuiltinRule::systemDirect);
    ASSERT_EQ(direct.rule_set_size(), 1);
    // The systemDirect rule set is checked only by its file name suffix.
    EXPECT_TRUE(QString::fromStdString(direct.rule_set(0)).endsWith(u"/geosite-microsoft.srs"_qs));
    EXPECT_EQ(direct.domain_suffix_size(), 12);
    const config::Rule ads = builtin_rule::rule(BuiltinRule::blockAds);
    EXPECT_EQ(ads.outbound(), config::block);
    ASSERT_EQ(ads.rule_set_size(), 6);
    // The block rule sets sit under geoRuleSetsBase() in block/, first ads and last phishing.
    EXPECT_EQ(QString::fromStdString(ads.rule_set(0)),
              builtin_rule::geoRuleSetsBase() + u"block/geosite-category-ads-all.srs"_qs);
    EXPECT_EQ(QString::fromStdString(ads.rule_set(5)), builtin_rule::geoRuleSetsBase() + u"block/geoip-phishing.srs"_qs);
    const config::Rule region = builtin_rule::rule(BuiltinRule::bypassRegion);
    ASSERT_EQ(region.rule_set_size(), 2);
    // The region rule sets keep a literal {region} placeholder in their paths.
    EXPECT_EQ(QString::fromStdString(region.rule_set(0)),
              builtin_rule::geoRuleSetsBase() + u"country/geosite-{region}.srs"_qs);
    EXPECT_EQ(QString::fromStdString(region.rule_set(1)),
              builtin_rule::geoRuleSetsBase() + u"country/geoip-{region}.srs"_qs);

    // Name lookup is exact and case-sensitive. The legacy appleDirect name maps to systemDirect,
    // and a name without the prefix or an empty name matches no built-in.
    const struct {
        const char *name;
        std::optional<BuiltinRule> expected;
    } names[] = {
        {"builtin:bypassLan", BuiltinRule::bypassLan},   {"builtin:appleDirect", BuiltinRule::systemDirect},
        {"builtin:bypassRegion", BuiltinRule::bypassRegion}, {"builtin:BypassLan", std::nullopt},
        {"bypassLan", std::nullopt},                     {"", std::nullopt},
    };
    for (const auto &n : names) {
        config::Rule r;
        r.set_name(n.name);
        EXPECT_EQ(builtin_rule::of(r), n.expected) << n.name;
    }

    // Display titles come from Translations; only bypassRegion's title changes with the region.
    const Translations t;
    EXPECT_EQ(builtin_rule::present(BuiltinRule::bypassLan, t, Region::tr), u"Bypass LAN"_qs);
    EXPECT_EQ(builtin_rule::present(BuiltinRule::systemDirect, t, Region::tr), u"Microsoft services"_qs);
    EXPECT_EQ(builtin_rule::present(BuiltinRule::blockAds, t, Region::tr), u"Ads and malware"_qs);
    EXPECT_EQ(builtin_rule::present(BuiltinRule::bypassRegion, t, Region::tr), u"Sites in Türkiye"_qs);
    EXPECT_EQ(builtin_rule::present(BuiltinRule::bypassRegion, t, Region::ir), u"Sites in Iran"_qs);
}

// A region that has a region rule puts bypassRegion enabled at order 0 and shifts every other rule
// down by one. Going back to a region without one removes it and closes the gap.
TEST_F(RulesFixture, RegionChangesPutTheRegionRuleOnTopAndTakeItAway)
{
    setRegion(Region::other);
    auto rules = notifier();
    // An added rule goes to the top and is enabled.
    run(rules->addRule(userRule("mine")));
    setRegion(Region::cn);
    EXPECT_EQ(summary(rules->rules()),
              (QStringList{u"builtin:bypassRegion(0,on)"_qs, u"mine(1,on)"_qs, u"builtin:bypassLan(2,on)"_qs,
                           u"builtin:systemDirect(3,off)"_qs, u"builtin:blockAds(4,off)"_qs}));
    // The region change alone is expected to write the file as well.
    EXPECT_EQ(summary(stored()), summary(rules->rules()));
    setRegion(Region::other);
    EXPECT_EQ(summary(rules->rules()), (QStringList{u"mine(0,on)"_qs, u"builtin:bypassLan(1,on)"_qs,
                                                    u"builtin:systemDirect(2,off)"_qs, u"builtin:blockAds(3,off)"_qs}));
    EXPECT_EQ(summary(stored()), summary(rules->rules()));
}

TEST_F(RulesFixture, ListOperations)
{
    setRegion(Region::other);
    auto rules = notifier();
    // Each add goes on top, so adding c and then b gives b at 0 and c at 1.
    run(rules->addRule(userRule("c")));
    run(rules->addRule(userRule("b")));
    EXPECT_EQ(summary(rules->rules()), (QStringList{u"b(0,on)"_qs, u"c(1,on)"_qs, u"builtin:bypassLan(2,on)"_qs,
                                                    u"builtin:systemDirect(3,off)"_qs, u"builtin:blockAds(4,off)"_qs}));

    // Duplicating the user rule at position 1 of five.
    EXPECT_EQ(run(rules->duplicateRule(1)), 2u);
    // The copy goes right after its source, disabled, with " (2)" added to the name, and the call
    // returns its index 2.
    EXPECT_EQ(summary(rules->rules()),
              (QStringList{u"b(0,on)"_qs, u"c(1,on)"_qs, u"c (2)(2,off)"_qs, u"builtin:bypassLan(3,on)"_qs,
                           u"builtin:systemDirect(4,off)"_qs, u"builtin:blockAds(5,off)"_qs}));
    // The copy keeps the source's match values.
    EXPECT_EQ(rules->rules()[2].domain(0), "c.example");
    // A built-in rule's copy is an ordinary rule named by the identifier.
    EXPECT_EQ(run(rules->duplicateRule(3)), 4u);
    // The copy of a built-in is named by the bare identifier, so of() no longer treats it as
    // built-in.
    EXPECT_EQ(rules->rules()[4].name(), "bypassLan");
    EXPECT_FALSE(builtin_rule::of(rules->rules()[4]));
    // An index past the end returns that same index.
    EXPECT_EQ(run(rules->duplicateRule(99)), 99u);
    // The copy's fields are set even at their defaults, as the export writes them.
    const std::string json = routeRuleToNumberedJson([&] {
        // Field numbers become the JSON keys: from the export below, 1 is list_order, 2 is enabled
        // and 3 is name.
        config::RouteRule r;
        for (const auto &rule : rules->rules())
            *r.add_rules() = rule;
        return r;
    }());
    EXPECT_TRUE(json.starts_with(R"({"1":[{"1":0,"2":true,"3":"b","4":3,)")) << json;
    // The copy's "2":false is present, so the export writes enabled even at its default.
    EXPECT_NE(json.find(R"x({"1":2,"2":false,"3":"c (2)","4":3,)x"), std::string::npos) << json;

    // Drag semantics.
    run(rules->deleteRule(4));
    // From b, c, c (2), bypassLan, systemDirect, blockAds, the delete at 4 removes systemDirect.
    // Index 5 is now past the end and removes nothing. The next delete at 4 takes blockAds.
    run(rules->deleteRule(5));
    run(rules->deleteRule(4));
    ASSERT_EQ(summary(rules->rules()),
              (QStringList{u"b(0,on)"_qs, u"c(1,on)"_qs, u"c (2)(2,off)"_qs, u"builtin:bypassLan(3,on)"_qs}));
    // Moving index 3 to 0 puts bypassLan on top and renumbers the rest.
    run(rules->reorder(3, 0));
    EXPECT_EQ(summary(rules->rules()),
              (QStringList{u"builtin:bypassLan(0,on)"_qs, u"b(1,on)"_qs, u"c(2,on)"_qs, u"c (2)(3,off)"_qs}));
    // The target counts positions before the moved rule is taken out, as a drop does. Moving index
    // 0 to 4, the count, puts it last.
    run(rules->reorder(0, 4));
    EXPECT_EQ(summary(rules->rules()),
              (QStringList{u"b(0,on)"_qs, u"c(1,on)"_qs, u"c (2)(2,off)"_qs, u"builtin:bypassLan(3,on)"_qs}));
    // Moving b from 0 to 3 drops it before bypassLan. It lands at index 2 because removing it
    // shifted the others up.
    run(rules->reorder(0, 3));
    EXPECT_EQ(summary(rules->rules()),
              (QStringList{u"c(0,on)"_qs, u"c (2)(1,off)"_qs, u"b(2,on)"_qs, u"builtin:bypassLan(3,on)"_qs}));

    // Editing and enabling work on copies: a list handed out earlier stays as it was.
    const RuleList before = rules->rules();
    // Edits a copy; before keeps its own rules, as the checks that follow show.
    config::Rule edited = before[2];
    edited.set_outbound(config::direct);
    run(rules->updateRule(edited));
    // The second argument is a list order, not a name; order 1 is "c (2)" here.
    run(rules->updateEnabled(true, 1));
    EXPECT_EQ(before[2].outbound(), config::block);
    EXPECT_FALSE(before[1].enabled());
    EXPECT_EQ(rules->rules()[2].outbound(), config::direct);
    EXPECT_TRUE(rules->rules()[1].enabled());
    // A rule whose list order 40 matches no stored rule is ignored by both update calls, and the
    // list and file stay unchanged.
    config::Rule stray = userRule("stray");
    stray.set_list_order(40);
    run(rules->updateRule(stray));
    run(rules->updateEnabled(false, 40));
    EXPECT_EQ(summary(rules->rules()),
              (QStringList{u"c(0,on)"_qs, u"c (2)(1,on)"_qs, u"b(2,on)"_qs, u"builtin:bypassLan(3,on)"_qs}));
    EXPECT_EQ(summary(stored()), summary(rules->rules()));

    // A deleted built-in rule comes back at the next load, at the top.
    run(rules->deleteRule(3));
    // With all three built-ins deleted, the reload puts them back on top in their default states
    // and moves the user rules below them.
    reload();
    EXPECT_EQ(summary(notifier()->rules()),
              (QStringList{u"builtin:bypassLan(0,on)"_qs, u"builtin:systemDirect(1,off)"_qs,
                           u"builtin:blockAds(2,off)"_qs, u"c(3,on)"_qs, u"c (2)(4,on)"_qs, u"b(5,on)"_qs}));
}

// Reset deletes the file and returns to the region's default list. A second reset with no file to
// delete is expected to succeed.
TEST_F(RulesFixture, ResetThenAdd)
{
    setRegion(Region::ir);
    auto rules = notifier();
    run(rules->addRule(userRule("mine")));
    ASSERT_TRUE(QFileInfo::exists(filePath()));
    run(rules->resetRules());
    EXPECT_FALSE(QFileInfo::exists(filePath()));
    EXPECT_EQ(summary(rules->rules()),
              (QStringList{u"builtin:bypassLan(0,on)"_qs, u"builtin:systemDirect(1,off)"_qs,
                           u"builtin:blockAds(2,off)"_qs, u"builtin:bypassRegion(3,on)"_qs}));
    run(rules->resetRules()); // nothing to delete
    // The first change after a reset writes a new file with the added rule on top.
    run(rules->addRule(userRule("again")));
    EXPECT_EQ(summary(stored()),
              (QStringList{u"again(0,on)"_qs, u"builtin:bypassLan(1,on)"_qs, u"builtin:systemDirect(2,off)"_qs,
                           u"builtin:blockAds(3,off)"_qs, u"builtin:bypassRegion(4,on)"_qs}));
}

// Three operations are started before any is awaited. The result matches applying them in call
// order: second goes above first, then reorder(0,2) moves second back below first. The file
// matches the final list.
TEST_F(RulesFixture, OverlappingOperationsLeaveTheLaterListOnDisk)
{
    setRegion(Region::other);
    auto rules = notifier();
    auto first = rules->addRule(userRule("first"));
    auto second = rules->addRule(userRule("second"));
    auto third = rules->reorder(0, 2);
    run(std::move(first));
    run(std::move(second));
    run(std::move(third));
    EXPECT_EQ(summary(rules->rules()).mid(0, 2), (QStringList{u"first(0,on)"_qs, u"second(1,on)"_qs}));
    EXPECT_EQ(summary(stored()), summary(rules->rules()));
}

// Writes beyond the limit fail as on a full disk.
class FileSizeLimit {
public:
    // Saves the current limit, then ignores SIGXFSZ. A write past the soft limit then fails with
    // an error, where the signal's default action would end the test process. Only the soft limit
    // is lowered.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and the earlier SIGXFSZ handler, so later writes in the test are
    // not limited.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    // Limits in effect before construction, restored by the destructor.
    rlimit m_saved{};
    // Handler that std::signal returned for SIGXFSZ, put back on destruction.
    void (*m_handler)(int) = nullptr;
};

TEST_F(RulesFixture, AWriteFailingHalfWayLeavesThePreviousFileWhole)
{
    setRegion(Region::other);
    auto rules = notifier();
    run(rules->addRule(userRule("kept")));
    // Snapshot of the valid file, compared byte for byte after the failed write.
    const QByteArray before = readFile(filePath());
    ASSERT_FALSE(before.isEmpty());

    RuleList many;
    // Ten thousand rules encode to far more than the file size plus 4096 bytes allowed below.
    for (int i = 0; i < 10000; ++i)
        many.push_back(userRule(("bulk-" + std::to_string(i)).c_str()));
    {
        // The scope lifts the limit again before the later writes.
        const FileSizeLimit limit(std::size_t(before.size()) + 4096);
        // The new list is published in memory before the write fails, so rules() already shows it.
        EXPECT_THROW(run(rules->replaceRules(many)), RuleFileError);
    }
    // Published, not stored; the file holds the previous list, whole.
    EXPECT_EQ(rules->rules().size(), 10003u);
    // The old file is expected to be byte-identical, not partly overwritten.
    EXPECT_EQ(readFile(filePath()), before);
    QDir dir(dirPath());
    // Hidden files are listed too, so a leftover temporary file beside the rule file would show up
    // here.
    EXPECT_EQ(dir.entryList({u"route_rule.proto*"_qs}, QDir::Files | QDir::Hidden), QStringList{u"route_rule.proto"_qs});

    // The next write stores the latest list, 10,000 rules and all, and it loads again.
    run(rules->updateEnabled(false, 0));
    reload();
    EXPECT_EQ(notifier()->rules().size(), 10003u);
}

TEST_F(RulesFixture, BrokenRuleFilesFailLoadingAndStayUntouchedUntilReset)
{
    setRegion(Region::other);
    // A valid encoding of one rule with its last five bytes cut off.
    std::string truncated = routeRuleToWire([] {
        config::RouteRule r;
        *r.add_rules() = userRule("some-long-rule-name");
        return r;
    }());
    truncated.resize(truncated.size() - 5);
    // Three payloads the wire decoder must refuse: a truncated message, invalid bytes and a bad
    // wire type.
    const std::vector<std::pair<const char *, QByteArray>> broken = {
        {"truncated", QByteArray::fromStdString(truncated)},
        {"random bytes", QByteArray::fromHex("ffffffffffffffffffff0a")},
        {"wrong wire type", QByteArray::fromHex("0f")},
    };
    for (const auto &[what, bytes] : broken) {
        SCOPED_TRACE(what);
        writeFile(filePath(), bytes);
        reload();
        auto rules = notifier();
        // The error text is expected to name the file's path.
        ASSERT_TRUE(rules->loadError().has_value());
        EXPECT_TRUE(rules->loadError()->contains(filePath()));
        // While loading has failed, reading and adding both throw, so no operation can overwrite
        // the file.
        EXPECT_THROW(rules->rules(), RuleFileError);
        EXPECT_THROW(run(rules->addRule(userRule("x"))), RuleFileError);
        // Region changes also leave the broken file byte-for-byte as written.
        setRegion(Region::cn);
        setRegion(Region::other);
        EXPECT_EQ(readFile(filePath()), bytes);
        // Reset is the way out: it deletes the file and leaves the three built-ins of
        // Region::other.
        run(rules->resetRules());
        EXPECT_FALSE(QFileInfo::exists(filePath()));
        EXPECT_EQ(rules->rules().size(), 3u);
    }

    // An empty file is an empty stored list.
    writeFile(filePath(), QByteArray());
    // Zero bytes decode as a list with no rules, so only the built-ins remain.
    reload();
    EXPECT_EQ(notifier()->rules().size(), 3u);

    // A folder in place of the file: a clear error, and the folder is left alone.
    QFile::remove(filePath());
    // A folder now stands where the file should be, with a child folder inside it; the final check
    // confirms the child survives.
    ASSERT_TRUE(QDir().mkpath(filePath() + u"/inside"_qs));
    reload();
    auto rules = notifier();
    ASSERT_TRUE(rules->loadError().has_value());
    EXPECT_TRUE(rules->loadError()->contains(u"is a folder"_qs));
    // Reset throws instead of deleting the folder.
    EXPECT_THROW(run(rules->resetRules()), RuleFileError);
    EXPECT_TRUE(QFileInfo(filePath() + u"/inside"_qs).isDir());
}

TEST(RuleDecoders, OutsideTextGivesAnErrorOrThePartsDefaultNeverACrash)
{
    // 200,000 opening and 200,000 closing brackets make a nesting deep enough that an unbounded
    // recursive parser could overflow the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The cases cover: deep nesting inside an unknown field, a string for a bool, an object for a
    // list, a number for a name, a list_order above the 64-bit range, an unknown top key and empty
    // text, all refused. An out-of-range enum and a harmless unknown field still decode.
    const struct {
        std::string text;
        bool decodes;
    } numbered[] = {
        {R"({"1":[{"3":"n","99":)" + deep + "}]}", false},
        {R"({"1":[{"2":"maybe"}]})", false},
        {R"({"1":{"3":"n"}})", false},
        {R"({"1":[{"3":7}]})", false},
        {R"({"1":[{"1":18446744073709551616}]})", false},
        {R"({"x":1})", false},
        {"", false},
        {R"({"1":[{"4":77,"9":"9","12":[1,40]}]})", true},
        {R"({"1":[{"3":"n","99":[1,{"a":"b"}]}]})", true},
    };
    for (const auto &c : numbered) {
        const auto decoded = routeRuleFromNumberedJson(c.text);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.text.substr(0, 60);
    }
    // Out-of-range values leave outbound and network unset rather than failing the decode, and the
    // protocol list still decodes.
    const auto outOfRange = routeRuleFromNumberedJson(R"({"1":[{"4":77,"9":"9","12":[1,40]}]})");
    ASSERT_TRUE(outOfRange);
    EXPECT_FALSE(outOfRange->rules(0).has_outbound());
    EXPECT_FALSE(outOfRange->rules(0).has_network());
    EXPECT_EQ(outOfRange->rules(0).protocol(1), config::tls);

    // The proto3 decoder is expected to refuse the same deep nesting.
    const auto deepProto3 = nlohmann::ordered_json::parse(R"({"rules":[{"name":"n","x":)" + deep + "}]}");
    EXPECT_FALSE(routeRuleFromProto3Json(deepProto3));

    // The core's document leaves out what is at its default, set or not.
    config::RouteRule routes;
    // list_order 0 and enabled false are set explicitly, so presence and default differ.
    config::Rule &first = *routes.add_rules();
    first.set_list_order(0);
    first.set_enabled(false);
    first.set_name("n");
    // The proto3 document omits both defaults though they are set, while the numbered export keeps
    // them.
    EXPECT_EQ(routeRuleToProto3Json(routes).dump(), R"({"rules":[{"name":"n"}]})");
    EXPECT_EQ(routeRuleToNumberedJson(routes), R"({"1":[{"1":0,"2":false,"3":"n"}]})");
    // A wire round trip is expected to give back a message equal to the original.
    const auto back = routeRuleFromWire(routeRuleToWire(routes));
    ASSERT_TRUE(back);
    EXPECT_TRUE(MessageDifferencer::Equals(*back, routes));
}

} // namespace
} // namespace wendrake::test
