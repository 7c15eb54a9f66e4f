/*
 * Tests how the route rule list leaves and enters the program: saved as a JSON file and imported
 * from one through scripted dialogs, copied to the clipboard as a link and read back, and taken
 * from a link from outside. The fixture gives the container the test folder and the scripted
 * dialogs, opens the store, sets the region to ir and holds a listener on the rules notifier.
 * ToastLog records each message shown, and each import case checks both the returned flag and the
 * toasts.
 */
#include "features/route_rules/notifier/rules_notifier.h"

#include "features/settings/data/config_options.h"
#include "quorvelcore/route_rule_json.h"
#include "support/scripted_file_dialogs.h"
#include "../preferences/preferences_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace wendrake::test {
namespace {

// "name(order,on|off)" of each rule.
QStringList ruleLine(const RuleList &rules)
{
    // Putting the order and the on or off flag next to each name lets one list comparison check
    // names, list_order values and enabled flags at once.
    QStringList out;
    for (const config::Rule &r : rules)
        out << QStringLiteral("%1(%2,%3)")
                   .arg(QString::fromStdString(r.name()))
                   .arg(r.list_order())
                   .arg(r.enabled() ? u"on"_qs : u"off"_qs);
    return out;
}

class RulesIo : public PreferencesFixture {
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<ScriptedFileDialogs>();
        const QDir dir(dirPath());
        // The dialogs override hands back the fixture's own object, so answers queued on dialogs
        // are the ones the notifier reads.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            fileDialogsProvider.overrideWith([d = dialogs](Ref &) -> std::shared_ptr<FileDialogs> { return d; }),
        });
        ASSERT_TRUE(openStore(*container));
        run(container->read(ConfigOptions::region)->update(Region::ir));
        turn();
        keep = container->listen(rulesNotifierProvider, [](const auto &, const auto &) {});
        toasts = std::make_unique<ToastLog>(*container);
    }

    std::shared_ptr<RulesNotifier> rules() { return container->read(rulesNotifierProvider); }
    QString path(const QString &name) const { return QDir(dirPath()).filePath(name); }
    // Every call rewrites in.json and queues one open answer, so one test can import several files
    // in a row.
    bool importFile(const QByteArray &bytes)
    {
        writeFile(path(u"in.json"_qs), bytes);
        dialogs->openAnswers.push_back(QStringList{path(u"in.json"_qs)});
        return run(rules()->importRulesFromJsonFile());
    }
    bool importClipboard(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        return run(rules()->importRulesFromClipboard());
    }
    // Several fields are set so that the rule's saved form holds more than a name.
    static config::Rule ownRule(const char *name)
    {
        config::Rule rule;
        rule.set_name(name);
        rule.set_outbound(config::direct_with_fragment);
        rule.add_domain_suffix("example.org");
        rule.add_protocol(config::quic);
        return rule;
    }

    std::shared_ptr<ScriptedFileDialogs> dialogs;
    std::unique_ptr<ProviderContainer> container;
    Subscription keep;
    std::unique_ptr<ToastLog> toasts;
};

TEST_F(RulesIo, TheDefaultListIsSavedInTheNumberedForm)
{
    dialogs->saveAnswers.push_back(path(u"new/route_rules.json"_qs));
    ASSERT_TRUE(run(rules()->saveRulesAsJsonFile()));
    EXPECT_EQ(dialogs->asked, QStringList{u"save route_rules.json json"_qs});
    const QByteArray text = readFile(path(u"new/route_rules.json"_qs));
    // The saved text uses number keys and begins with builtin:bypassLan at order 0, turned on,
    // with its address ranges; no space or line break appears anywhere.
    const QByteArray firstRule =
        R"({"1":[{"1":0,"2":true,"3":"builtin:bypassLan","4":1,"13":["10.0.0.0/8","172.16.0.0/12",)"
        R"("192.168.0.0/16","127.0.0.0/8","169.254.0.0/16","224.0.0.0/4","0.0.0.0/32","fc00::/7","fe80::/10",)"
        R"("::1/128","ff00::/8","::/128"]},{"1":1,)";
    EXPECT_TRUE(text.startsWith(firstRule)) << text.left(400).toStdString();
    EXPECT_FALSE(text.contains(' ') || text.contains('\n'));
    EXPECT_EQ(toasts->shown, QStringList{u"success: JSON file created"_qs});

    // Capitals are another extension: nothing is written or shown.
    dialogs->saveAnswers.push_back(path(u"upper.JSON"_qs));
    EXPECT_FALSE(run(rules()->saveRulesAsJsonFile()));
    EXPECT_FALSE(QFile::exists(path(u"upper.JSON"_qs)));
    // No save answer is queued for this call, which counts as a cancel; neither rejected save adds
    // a toast.
    EXPECT_FALSE(run(rules()->saveRulesAsJsonFile())) << "cancelled";
    EXPECT_EQ(toasts->shown.size(), 1);
}

TEST_F(RulesIo, AnImportedListGetsTheBuiltInRulesFirst)
{
    // The imported rule has no enabled field, so it comes out off. The four built-ins go first at
    // orders 0 to 3, and mine follows at 4.
    ASSERT_TRUE(importFile(R"({"1":[{"3":"mine","4":3,"15":["ads.example"]}]})"));
    const RuleList list = rules()->rules();
    EXPECT_EQ(ruleLine(list), (QStringList{u"builtin:bypassLan(0,on)"_qs, u"builtin:systemDirect(1,off)"_qs,
                                           u"builtin:blockAds(2,off)"_qs, u"builtin:bypassRegion(3,on)"_qs,
                                           u"mine(4,off)"_qs}));
    EXPECT_EQ(list[4].outbound(), config::block);
    EXPECT_EQ(route_rule_file::read(rules()->filePath())->size(), 5u) << "the file follows";

    // A stored built-in keeps its place and flag; its content is the current one.
    ASSERT_TRUE(importFile(R"({"1":[{"3":"mine"},{"2":true,"3":"builtin:blockAds","5":["old.srs"],"4":"1"}]})"));
    // Built-ins missing from the file go first in their default order. The stored blockAds stays
    // after mine with its on flag, and its old rule set is replaced.
    const RuleList again = rules()->rules();
    EXPECT_EQ(ruleLine(again), (QStringList{u"builtin:bypassLan(0,on)"_qs, u"builtin:systemDirect(1,off)"_qs,
                                            u"builtin:bypassRegion(2,on)"_qs, u"mine(3,off)"_qs,
                                            u"builtin:blockAds(4,on)"_qs}));
    EXPECT_NE(again[4].rule_set(0), "old.srs");
    EXPECT_EQ(toasts->shown, (QStringList{u"success: Imported"_qs, u"success: Imported"_qs}));
}

TEST_F(RulesIo, BadFilesFailAndKeepTheList)
{
    run(rules()->addRule(ownRule("kept")));
    const QStringList before = ruleLine(rules()->rules());
    // Each bad file fails with one error toast: a bare array, a number as the name, an invalid
    // UTF-8 byte and cut-off JSON.
    for (const QByteArray &bad : {QByteArray("[1]"), QByteArray("{\"1\":[{\"3\":5}]}"),
                                  QByteArray("{\"1\":[{\"3\":\"x\xff\"}]}"), QByteArray("{\"1\":[")}) {
        SCOPED_TRACE(bad.toStdString());
        toasts->shown.clear();
        EXPECT_FALSE(importFile(bad));
        EXPECT_EQ(toasts->shown, QStringList{u"error: Failed to import"_qs});
        EXPECT_EQ(ruleLine(rules()->rules()), before);
    }
}

TEST_F(RulesIo, TheLinkCarriesTheListThroughTheClipboard)
{
    // Enough different rules that the base64 text holds both "+" and "/".
    for (const char *name : {"a?>", "b~~", "c>>>", "ümlaut", "d???"})
        run(rules()->addRule(ownRule(name)));
    const RuleList before = rules()->rules();
    ASSERT_TRUE(run(rules()->exportJsonToClipboard()));
    const QString link = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(link.startsWith(QString::fromLatin1(RulesNotifier::linkPrefix)));
    const QString payload = link.mid(qsizetype(strlen(RulesNotifier::linkPrefix)));
    // Both characters must appear, so the check proves the standard base64 alphabet is used, not a
    // URL-safe one.
    ASSERT_TRUE(payload.contains(u'+') && payload.contains(u'/')) << payload.toStdString();
    // The payload is one JSON string whose content is the file's text.
    const auto outer = nlohmann::json::parse(QByteArray::fromBase64(payload.toLatin1()).toStdString());
    ASSERT_TRUE(outer.is_string());
    EXPECT_EQ(outer.get<std::string>(), RulesNotifier::listText(before));

    run(rules()->resetRules());
    ASSERT_NE(ruleLine(rules()->rules()), ruleLine(before));
    // After a reset, the same link restores the exact list text.
    ASSERT_TRUE(importClipboard(link));
    EXPECT_EQ(RulesNotifier::listText(rules()->rules()), RulesNotifier::listText(before));
    EXPECT_EQ(toasts->shown, (QStringList{u"success: Copied to clipboard"_qs, u"success: Imported"_qs}));
}

// A link from outside is only read after a yes; without one (no window to ask in, which answers
// like a dismissal) the list stays as it was.
TEST_F(RulesIo, ALinkFromOutsideWithoutAConfirmationChangesNothing)
{
    run(rules()->addRule(ownRule("mine")));
    const RuleList before = rules()->rules();
    ASSERT_TRUE(run(rules()->exportJsonToClipboard()));
    const QString payload =
        QGuiApplication::clipboard()->text().mid(qsizetype(strlen(RulesNotifier::linkPrefix)));
    run(rules()->resetRules());
    const std::string reset = RulesNotifier::listText(rules()->rules());
    ASSERT_NE(reset, RulesNotifier::listText(before));
    // The import returns false, leaves the reset list in place and shows no success toast.
    EXPECT_FALSE(run(rules()->importRulesFromDeepLink(payload)));
    EXPECT_EQ(RulesNotifier::listText(rules()->rules()), reset);
    EXPECT_FALSE(toasts->shown.contains(u"success: Imported"_qs));
}

TEST_F(RulesIo, ClipboardTextsWithoutARuleOrWithABadOne)
{
    const QStringList before = ruleLine(rules()->rules());
    // Clipboard text without the link prefix, or empty text, returns false without any toast.
    EXPECT_FALSE(importClipboard(u"vless://id@host.example:443?security=tls#profile"_qs));
    EXPECT_FALSE(importClipboard(QString()));
    EXPECT_TRUE(toasts->shown.isEmpty()) << "no rule: silently false";

    const auto encoded = [](const QByteArray &json) {
        return QString::fromLatin1(RulesNotifier::linkPrefix) + QString::fromLatin1(json.toBase64());
    };
    // A prefixed but broken link shows an error. The cases are text that is not base64, invalid
    // bytes in the string and an object in place of a string. The rest are strings holding an
    // unknown field 99, a 9 in field 4, a number in field 12, or an array.
    const QStringList bad{
        QString::fromLatin1(RulesNotifier::linkPrefix) + u"not*base64!"_qs,
        encoded("\"\xff\xfe\""),
        encoded(R"({"1":[]})"),
        encoded(R"("{\"1\":[{\"99\":1}]}")"),
        encoded(R"("{\"1\":[{\"4\":9}]}")"),
        encoded(R"("{\"1\":[{\"12\":[42]}]}")"),
        encoded(R"("[1,2]")"),
    };
    for (const QString &link : bad) {
        SCOPED_TRACE(link.toStdString());
        toasts->shown.clear();
        EXPECT_FALSE(importClipboard(link));
        EXPECT_EQ(toasts->shown, QStringList{u"error: Failed to import"_qs});
        EXPECT_EQ(ruleLine(rules()->rules()), before);
    }
    // decodePayload throws invalid_argument when the decoded JSON is not a string.
    EXPECT_THROW(RulesNotifier::decodePayload(u"e30="_qs), std::invalid_argument) << "{} is not a string";
}

} // namespace
} // namespace wendrake::test
