// The English file proven against the catalogue's shape, and the checker that holds every
// locale file to it.
#include "core/localization/catalogue.h"

#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

using namespace wendrake;
using namespace wendrake::l10n;
using Kind = CatalogueIssue::Kind;

namespace {

QByteArray englishSource()
{
    // Reads en.json from the source tree, so these tests check the file that ships.
    return test::readFile(test::sourceRoot() + QStringLiteral("/app/i18n/en.json"));
}

// Sums up what a key takes as one string: parameter names for parameterised keys; the count's name
// and the forms present for plurals; "tap " and the tap names for rich text; "link " and the link
// targets for linked text. Every other kind gives an empty string and is left out of the map.
QString signature(const Schema &schema, const CatalogueData &data, int k)
{
    const KeyShape &shape = schema.shapes[k];
    switch (shape.kind) {
    case TextKind::parameterised:
        return shape.names.join(u',');
    case TextKind::plural: {
        QStringList forms;
        // Forms are listed in PluralForm order, not file order, so "n:zero,one,other" holds
        // however the file orders them.
        for (int f = 0; f < kPluralFormCount; ++f) {
            // Reading entries[k] needs the key's text to have been kept, which holds for a
            // catalogue parsed with no issues.
            if (data.entries[k]->forms[f])
                forms.append(pluralFormName(static_cast<PluralForm>(f)));
        }
        return shape.names.first() + u':' + forms.join(u',');
    }
    case TextKind::rich:
        return QStringLiteral("tap ") + shape.names.join(u',');
    case TextKind::linked: {
        QStringList links;
        for (const auto &p : data.entries[k]->pieces) {
            // Link pieces hold an index into schema.keys, which is turned back into the key's
            // name; links are listed in the order they appear in the text.
            if (p.type == Piece::Type::link)
                links.append(schema.keys[p.ref]);
        }
        return QStringLiteral("link ") + links.join(u',');
    }
    default:
        return {};
    }
}

// Every key that takes parameters, counts, taps or links, with what it takes.
const std::map<QString, QString> kSignatures = {
    {"common.interval.day", "n:zero,one,other"},
    {"common.interval.hour", "n:zero,one,other"},
    {"intro.termsAndPolicyCaution", "tap tap"},
    {"intro.info", "tap tap_source,tap_license"},
    {"pages.proxies.deepSearch.message", "name"},
    {"pages.proxies.delay.result", "delay"},
    {"pages.proxies.keepTop.picking", "keep,count"},
    {"pages.proxies.keepTop.thenFastest", "keep,where"},
    {"pages.proxies.keepTop.thenWorking", "where"},
    {"pages.proxies.keepTop.thenAll", "where"},
    {"pages.proxies.keepTop.inRegions", "flags"},
    {"pages.proxies.keepTop.pickingAnswering", "count"},
    {"pages.proxies.keepTop.keptAnswering", "n,where"},
    {"pages.proxies.keepTop.kept", "n"},
    {"pages.proxies.keepTop.keptFastest", "n,where"},
    {"pages.proxies.keepTop.keptBody", "paused"},
    {"pages.proxies.keepTop.showAll", "count"},
    {"pages.proxies.keepTop.big", "count"},
    {"pages.proxies.keepTop.bigBody", "keep"},
    {"pages.proxies.keepTop.keep", "keep"},
    {"pages.proxies.keepTop.chosen", "n"},
    {"pages.proxies.keepTop.restingShow", "n"},
    {"pages.proxies.keepTop.restingTitle", "n"},
    {"pages.proxies.keepTop.retesting", "n"},
    {"pages.proxies.keepTop.fasterElsewhere", "n"},
    {"pages.proxies.keepTop.modeTop", "keep"},
    {"pages.proxies.keepTop.onlyAnswer", "keep,n"},
    {"pages.proxies.speedTest.fastest", "number"},
    {"pages.proxies.speedTest.through", "n,count"},
    {"pages.proxies.speedTest.throughAll", "n,count"},
    {"pages.proxies.speedTest.throughEach", "n"},
    {"pages.proxies.speedTest.shown", "n"},
    {"pages.proxies.speedTest.chosen", "n"},
    {"pages.proxies.single.editMsg", "name"},
    {"pages.proxies.single.savedAsProfile", "name"},
    {"pages.proxies.insecure.unknown", "reason"},
    {"pages.profiles.fromPhone.from", "address"},
    {"pages.profiles.activeProfileName", "name"},
    {"pages.profiles.nonActiveProfileName", "name"},
    {"pages.profiles.freeSubNotFoundForRegion", "region"},
    {"pages.profiles.msg.update.failureNamed", "name"},
    {"pages.profiles.msg.update.bulkSuccess", "count:one,other"},
    {"pages.profiles.msg.update.bulkPartial", "success,failed,names"},
    {"pages.profiles.msg.delete.bulkSuccess", "count:one,other"},
    {"pages.profiles.msg.delete.bulkPartial", "deleted,total"},
    {"pages.profiles.removeInactive.remove", "count:one,other"},
    {"pages.profiles.removeInactive.reason.expiredOn", "date"},
    {"pages.profiles.removeInactive.reason.updateFailingSince", "date"},
    {"pages.profileDetails.form.retrying", "failed,reason"},
    {"pages.profileDetails.form.retryingNext", "next,of"},
    {"pages.logs.linesMatch", "count"},
    {"pages.logs.toPhone.scan", "name"},
    {"pages.settings.general.megabytes", "n"},
    {"pages.settings.routing.routeRule.rule.validUrl", "link pages.settings.routing.routeRule.rule.validUrlEx"},
    {"pages.settings.routing.routeRule.rule.validProcessName",
     "link pages.settings.routing.routeRule.rule.validProcessNameEx"},
    {"pages.settings.routing.routeRule.rule.validProcessPath",
     "link pages.settings.routing.routeRule.rule.validProcessPathEx"},
    {"pages.settings.routing.routeRule.rule.validPortRange",
     "link pages.settings.routing.routeRule.rule.validPortRangeEx"},
    {"pages.settings.routing.routeRule.rule.validIpCidr", "link pages.settings.routing.routeRule.rule.validIpCidrEx"},
    {"pages.settings.routing.routeRule.rule.validDomain", "link pages.settings.routing.routeRule.rule.validDomainEx"},
    {"pages.settings.routing.routeRule.rule.validDomainSuffix",
     "link pages.settings.routing.routeRule.rule.validDomainSuffixEx"},
    {"pages.settings.routing.builtinRules.bypassRegion", "region"},
    {"pages.settings.routing.appBasedRouting.apps", "n:one,other"},
    {"pages.settings.routing.appBasedRouting.moreApps", "n:one,other"},
    {"pages.settings.routing.appBasedRouting.share.removed", "n:one,other"},
    {"pages.settings.routing.appBasedRouting.share.added", "n:one,other"},
    {"pages.settings.routing.appBasedRouting.autoSelection.title", "region"},
    {"pages.settings.routing.appBasedRouting.autoSelection.updated", "n:zero,one,other"},
    {"pages.settings.routing.appBasedRouting.autoSelection.restore", "n:one,other"},
    {"pages.settings.routing.appBasedRouting.autoSelection.restored", "n:one,other"},
    {"pages.settings.chain.quick.extraSecurity.ipBy", "mode"},
    {"pages.settings.chain.psiphon.regions.auto", "link common.auto"},
    {"components.subscriptionInfo.remainingDuration", "days:one,other"},
    {"components.subscriptionInfo.remainingTrafficSemanticLabel", "consumed,total"},
    {"dialogs.confirmation.routeRule.delete.msg", "rulename"},
    {"dialogs.confirmation.addProfileByDeepLinkWarning.message", "host"},
    {"dialogs.crashReport.steps.openMailMsg", "address"},
    {"dialogs.crashReport.trace.step1", "minutes"},
    {"dialogs.crashReport.trace.privacy", "minutes"},
    {"dialogs.crashReport.trace.bannerTitle", "time"},
    {"dialogs.warpLicense.description", "tap tos,privacy"},
    {"dialogs.psiphonLicense.description", "tap tos,privacy"},
    {"dialogs.newVersion.msg", "link common.appTitle"},
    {"dialogs.unknownDomainsWarning.openIn", "seconds"},
    {"dialogs.keepTop.subtitle", "count"},
    {"dialogs.keepTop.keeping", "keep"},
    {"dialogs.keepTop.all", "count"},
    {"dialogs.keepTop.keep", "keep"},
    {"dialogs.keepTop.useAll", "count"},
    {"dialogs.keepTags.run", "n"},
    {"dialogs.keepTags.selectFastest", "number"},
    {"dialogs.keepTags.paused", "n"},
    {"dialogs.keepTags.shown", "n"},
    {"connection.health.hopPending", "chain"},
    {"connection.health.hopFailed", "chain"},
    {"errors.download.serverError.why", "code"},
    {"errors.download.badStatus.why", "code"},
};

// Matches kind and key exactly; file-wide issues such as invalidJson and wrongLocale carry an
// empty key, so callers pass {} for them.
bool hasIssue(const std::vector<CatalogueIssue> &issues, Kind kind, const QString &key)
{
    for (const auto &i : issues) {
        if (i.kind == kind && i.key == key)
            return true;
    }
    return false;
}

// Produces one describe() line per issue, used only in failure messages.
QString listed(const std::vector<CatalogueIssue> &issues)
{
    QStringList out;
    for (const auto &i : issues)
        out.append(describe(i));
    return out.join(u'\n');
}

} // namespace

TEST(EnglishCatalogue, HasEveryKeyOnceInItsNamespaceAndKind)
{
    // Parsing must give a schema and no issues before any of the counts below means something.
    const ParsedCatalogue parsed = parseEnglish(englishSource());
    ASSERT_TRUE(parsed.schema);
    EXPECT_TRUE(parsed.issues.empty()) << listed(parsed.issues).toStdString();
    const Schema &schema = *parsed.schema;
    // The schema and the parsed data both count 1122, so every key has its entry.
    ASSERT_EQ(schema.keys.size(), 1122);
    EXPECT_EQ(parsed.data->count(), 1122);

    // Namespaces in the catalogue's order, each with its number of keys.
    std::vector<std::pair<QString, int>> namespaces;
    std::map<TextKind, int> kinds;
    // A new namespace entry starts whenever the first dotted section changes, so a namespace split
    // by another would show up twice and fail the comparison; the counts 70 + 3 + 613 + 22 + 280 +
    // 35 + 99 add up to 1122.
    for (qsizetype k = 0; k < schema.keys.size(); ++k) {
        const QString ns = schema.keys[k].section(u'.', 0, 0);
        if (namespaces.empty() || namespaces.back().first != ns)
            namespaces.push_back({ns, 0});
        ++namespaces.back().second;
        ++kinds[schema.shapes[k].kind];
    }
    const std::vector<std::pair<QString, int>> expected = {{"common", 70},     {"intro", 3},     {"pages", 613},
                                                           {"components", 22}, {"dialogs", 280}, {"connection", 35},
                                                           {"errors", 99}};
    EXPECT_EQ(namespaces, expected);
    // The kind counts also sum to 1122: 951 + 70 + 13 + 4 + 9 + 45 + 30.
    EXPECT_EQ(kinds[TextKind::text], 951);
    EXPECT_EQ(kinds[TextKind::parameterised], 70);
    EXPECT_EQ(kinds[TextKind::plural], 13);
    EXPECT_EQ(kinds[TextKind::rich], 4);
    EXPECT_EQ(kinds[TextKind::linked], 9);
    EXPECT_EQ(kinds[TextKind::listItem], 45);
    EXPECT_EQ(kinds[TextKind::mapEntry], 30);
    EXPECT_EQ(schema.lists.size(), 19);
    EXPECT_EQ(schema.maps.size(), 4);

    // The embedded file is this one.
    EXPECT_EQ(englishSchema().keys, schema.keys);
    // The embedded schema matches this file's keys and raised no issues when it was parsed.
    EXPECT_TRUE(englishIssues().empty());
}

TEST(EnglishCatalogue, ParametersFormsTapsAndLinksAreTheCataloguesOwn)
{
    const ParsedCatalogue parsed = parseEnglish(englishSource());
    const Schema &schema = *parsed.schema;
    std::map<QString, QString> actual;
    // Every parameterised key with names, and every plural, rich or linked key, lands in the map.
    // So the comparison fails on any key added or removed, or any changed parameter list, until
    // kSignatures is updated to match.
    for (qsizetype k = 0; k < schema.keys.size(); ++k) {
        const QString s = signature(schema, *parsed.data, int(k));
        if (!s.isEmpty())
            actual[schema.keys[k]] = s;
    }
    EXPECT_EQ(actual, kSignatures);
    for (const auto &[key, sig] : kSignatures) {
        if (!sig.startsWith(u"link "))
            continue;
        // mid(5) drops "link ", leaving the comma-separated targets, and each of them must be a
        // key in the schema.
        for (const auto &target : sig.mid(5).split(u','))
            EXPECT_GE(schema.indexOf(target), 0) << key.toStdString() << " links to " << target.toStdString();
    }
}

TEST(EnglishCatalogue, CheckerNamesFaultsOfAnEnglishFile)
{
    // Each text here holds one fault: a repeated key, a declared but unused parameter, a used but
    // undeclared one, a link to a missing key, a two-key link loop, a list with a gap after item
    // 0, a parameter in undeclared text, and a plural form name that does not exist.
    const QByteArray faulty = R"({"locale": "en", "lists": ["a.tips"], "maps": [],
      "texts": {
        "a.one": "One",
        "a.one": "Again",
        "a.count": {"params": ["n", "unused"], "text": [{"param": "n"}, " items"]},
        "a.bad": {"params": ["n"], "text": [{"param": "m"}]},
        "a.link": {"links": ["a.none"], "text": [{"key": "a.none"}]},
        "a.loop1": {"links": ["a.loop2"], "text": [{"key": "a.loop2"}]},
        "a.loop2": {"links": ["a.loop1"], "text": [{"key": "a.loop1"}]},
        "a.tips.0": "first",
        "a.tips.2": "third",
        "a.undeclared": ["no ", {"param": "n"}],
        "a.plural": {"plural": "n", "forms": {"several": "x"}}
      }})";
    const ParsedCatalogue parsed = parseEnglish(faulty);
    const auto &issues = parsed.issues;
    EXPECT_TRUE(hasIssue(issues, Kind::duplicateKey, "a.one")) << listed(issues).toStdString();
    EXPECT_TRUE(hasIssue(issues, Kind::wrongParameter, "a.count"));
    EXPECT_TRUE(hasIssue(issues, Kind::wrongParameter, "a.bad"));
    EXPECT_TRUE(hasIssue(issues, Kind::badLink, "a.link"));
    EXPECT_TRUE(hasIssue(issues, Kind::linkCycle, "a.loop1"));
    EXPECT_TRUE(hasIssue(issues, Kind::linkCycle, "a.loop2"));
    // The list fault is reported under the list's name, a.tips, not under one of its items.
    EXPECT_TRUE(hasIssue(issues, Kind::badShape, "a.tips"));
    EXPECT_TRUE(hasIssue(issues, Kind::badShape, "a.undeclared"));
    EXPECT_TRUE(hasIssue(issues, Kind::badShape, "a.plural"));
    // Faulty keys keep no text; sound ones do.
    EXPECT_FALSE(parsed.data->entries[parsed.schema->indexOf("a.bad")]);
    // A faulty key keeps no entry, while the list item a.tips.0 keeps its text even though its
    // list is faulty.
    EXPECT_FALSE(parsed.data->entries[parsed.schema->indexOf("a.loop1")]);
    EXPECT_TRUE(parsed.data->entries[parsed.schema->indexOf("a.tips.0")]);

    // Truncated JSON gives invalidJson with an empty key.
    EXPECT_TRUE(hasIssue(parseEnglish("{\"texts\": {\"a\": ").issues, Kind::invalidJson, {}));
}

// name becomes the gtest parameter name, so it must be unique and made only of letters, digits and
// underscores.
struct LocaleCase {
    const char *name;
    const char *texts; // the "texts" object's members
    Kind kind;
    const char *key;
};

class LocaleChecker : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleChecker, NamesTheFault)
{
    const auto &c = GetParam();
    // Each case becomes a German file holding only its own texts, so every other key is missing.
    // The issue list therefore also carries missingKey issues, and hasIssue looks only for the
    // expected one.
    const QByteArray file = QByteArray(R"({"locale": "de", "texts": {)") + c.texts + "}}";
    const auto issues = checkLocaleFile(file, QStringLiteral("de"));
    // Failure output is cut to 2000 characters, since the list holds a line for each missing key.
    EXPECT_TRUE(hasIssue(issues, c.kind, QString::fromUtf8(c.key))) << listed(issues).left(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LocaleChecker,
    ::testing::Values(
        LocaleCase{"missingKey", R"("common.ok": "OK")", Kind::missingKey, "common.appTitle"},
        LocaleCase{"unknownKey", R"("common.nope": "x")", Kind::unknownKey, "common.nope"},
        LocaleCase{"nodePath", R"("common.msg": "x")", Kind::unknownKey, "common.msg"},
        LocaleCase{"listPath", R"("errors.download.dns.tips": "x")", Kind::unknownKey, "errors.download.dns.tips"},
        LocaleCase{"wrongParameter", R"("pages.logs.linesMatch": [{"param": "cnt"}, " Zeilen"])", Kind::wrongParameter,
                   "pages.logs.linesMatch"},
        LocaleCase{"wrongDeclaredParameters", R"("pages.logs.linesMatch": {"params": ["n"], "text": [{"param": "n"}]})",
                   Kind::wrongParameter, "pages.logs.linesMatch"},
        LocaleCase{"wrongCount", R"("pages.profiles.msg.update.bulkSuccess": {"plural": "n", "forms": {"other": "x"}})",
                   Kind::wrongParameter, "pages.profiles.msg.update.bulkSuccess"},
        LocaleCase{"pluralForPlain", R"("common.ok": {"plural": "n", "forms": {"other": "x"}})", Kind::wrongKind,
                   "common.ok"},
        LocaleCase{"plainForPlural", R"("common.interval.day": "Tag")", Kind::wrongKind, "common.interval.day"},
        LocaleCase{"tapOutsideRichText", R"("common.ok": [{"tap": "tap", "label": "x"}])", Kind::wrongParameter,
                   "common.ok"},
        LocaleCase{"unknownFormName", R"("common.interval.day": {"plural": "n", "forms": {"dual": "x"}})",
                   Kind::badShape, "common.interval.day"},
        LocaleCase{"linkToNowhere", R"("dialogs.newVersion.msg": [{"key": "common.title"}])", Kind::badLink,
                   "dialogs.newVersion.msg"},
        LocaleCase{"linkCycle", R"("common.ok": [{"key": "common.cancel"}], "common.cancel": [{"key": "common.ok"}])",
                   Kind::linkCycle, "common.ok"},
        LocaleCase{"cycleThroughEnglish", R"("common.appTitle": [{"key": "dialogs.newVersion.msg"}])", Kind::linkCycle,
                   "common.appTitle"},
        LocaleCase{"duplicateKey", R"("common.ok": "OK", "common.ok": "Gut")", Kind::duplicateKey, "common.ok"},
        LocaleCase{"numberForText", R"("common.ok": 7)", Kind::badShape, "common.ok"},
        LocaleCase{"invalidJson", R"("common.ok": "OK",)", Kind::invalidJson, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LocaleChecker, NamesAFileForAnotherLocale)
{
    // The file declares fr while de is expected, which gives a wrongLocale issue with an empty
    // key.
    const auto issues = checkLocaleFile(R"({"locale": "fr", "texts": {}})", QStringLiteral("de"));
    EXPECT_TRUE(hasIssue(issues, Kind::wrongLocale, {}));
}

TEST(LocaleChecker, AcceptsASoundFileAndEveryShippedLocale)
{
    // The fixture's only faults are missing keys, 1122 - 12 = 1110 of them, so it holds 12 sound
    // texts.
    const auto fixture =
        checkLocaleFile(test::readFile(test::sourceRoot() + QStringLiteral("/tests/l10n/fixtures/de.json")), "de");
    for (const auto &i : fixture)
        EXPECT_EQ(i.kind, Kind::missingKey) << describe(i).toStdString();
    EXPECT_EQ(fixture.size(), 1122u - 12u);

    // The catalogues that ship: any fault but a missing key is an error.
    const QDir dir(test::sourceRoot() + QStringLiteral("/app/i18n"));
    // Shipped files may lack keys but may have no other fault; each file's base name is the locale
    // it must declare, and en is skipped because it defines the schema.
    for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        if (f.baseName() == u"en")
            continue;
        for (const auto &i : checkLocaleFile(test::readFile(f.filePath()), f.baseName())) {
            if (i.kind != Kind::missingKey)
                ADD_FAILURE() << f.fileName().toStdString() << ": " << describe(i).toStdString();
        }
    }
}
