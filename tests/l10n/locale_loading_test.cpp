// A locale's catalogue: read off the event loop, English where it has no text, faults logged once.
#include "core/localization/translations_loader.h"

#include "l10n_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// The fixture's TearDown resets the catalogue directory, so tests that point it at a temporary
// directory need no restore of their own.
class LocaleLoading : public test::CatalogueFixture {};

} // namespace

TEST_F(LocaleLoading, ALocaleOverridesKeyByKeyOverEnglish)
{
    // build only starts the load, and test::run below gives its result.
    auto task = build(AppLocale::de);
    EXPECT_FALSE(task.isReady()); // the file is read off the event loop
    const auto de = test::run(std::move(task));
    ASSERT_TRUE(de);
    EXPECT_EQ(de->locale(), AppLocale::de);
    // Pinned to the de fixture: adding or dropping a text there changes this count.
    EXPECT_EQ(de->ownTextCount(), 12);

    EXPECT_EQ(de->pages.home.title(), "Startseite");
    EXPECT_EQ(de->text("pages.home.title"), "Startseite");
    // Lacking keys answer in English, typed and flat alike.
    EXPECT_EQ(de->pages.home.accessLink(), "Access link");
    EXPECT_EQ(de->text("pages.home.accessLink"), "Access link");
    EXPECT_EQ(de->text("pages.logs.toPhone.title"), "Download on your phone");
    // Linked texts read the locale's text of the other key, also where English answers.
    EXPECT_EQ(de->dialogs.newVersion.msg(), "A new version of Wendrake DE is available. Update now?");
    EXPECT_EQ(de->pages.settings.chain.psiphon.regions.auto_(), "Automatisch");
    // Mixed result: the English frame keeps its wording, and the linked word comes from de.
    EXPECT_EQ(de->pages.settings.routing.routeRule.rule.validIpCidr(), "Valid IP CIDR like\n1.1.1.1 oder 10.0.0.0/8");
    // value(1) gives a default span when there is none, so a short list fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(de->intro.termsAndPolicyCaution().spans.value(1), (TextSpan{"Nutzungsbedingungen", "tap"}));
    // A translation may order the taps its own way.
    const RichText info = de->intro.info();
    // Checked first so the indexing below stays in range.
    ASSERT_EQ(info.spans.size(), 4);
    EXPECT_EQ(info.spans[1], (TextSpan{"Lizenz", "tap_license"}));
    EXPECT_EQ(info.spans[3], (TextSpan{"Quelltext", "tap_source"}));

    EXPECT_EQ(de->pages.proxies.delay.result(40), "Verzögerung: 40 ms");
    // The zero form is empty here, as it is in English.
    EXPECT_EQ(de->common.interval.day(0), "");
    EXPECT_EQ(de->common.interval.day(1), "1 Tag");
    EXPECT_EQ(de->common.interval.day(3), "3 Tage");
    // Flat lookup picks the plural form from the count parameter, here 0.
    EXPECT_EQ(de->text("pages.profiles.msg.update.bulkSuccess", {{"count", 0}}), "0 Profile aktualisiert");
    EXPECT_EQ(de->errors.download.dns.tips().first(), "Prüfe den Link auf Tippfehler");
    EXPECT_EQ(de->errors.download.dns.tips().size(), 3);
    EXPECT_EQ(de->pages.settings.routing.routeRule.rule.protocol().first().second, "Alle");
    // The trailing dot addresses the map entry with the empty key, the same entry that first()
    // gives above.
    EXPECT_EQ(de->text("pages.settings.routing.routeRule.rule.protocol."), "Alle");
}

TEST_F(LocaleLoading, AFileIsReadOnceAndKept)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath("de.json"), R"({"locale": "de", "texts": {"common.ok": "Gut"}})");
    setCatalogueDirectory(dir.path());
    const auto first = test::run(build(AppLocale::de));
    // Same path, new text: if the file were read again, the second build would say Jawohl.
    test::writeFile(dir.filePath("de.json"), R"({"locale": "de", "texts": {"common.ok": "Jawohl"}})");
    const auto second = test::run(build(AppLocale::de));
    // The two results are different objects, yet the text is still the one from the first read.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->common.ok(), "Gut");
    // There is no en.json in this directory, and English still comes through.
    EXPECT_EQ(test::run(build(AppLocale::en))->common.ok(), "OK");
}

TEST_F(LocaleLoading, PluralFormsFollowTheLocalesRule)
{
    // No files: English forms under each locale's rule.
    QTemporaryDir empty;
    setCatalogueDirectory(empty.path());
    // ptBr maps to the fallback rule, which picks zero at 0 and one at 1.
    const auto pt = test::run(build(AppLocale::ptBr));
    EXPECT_EQ(pt->common.interval.day(0), "");
    EXPECT_EQ(pt->pages.profiles.msg.update.bulkSuccess(0), "0 profiles updated");
    EXPECT_EQ(pt->pages.profiles.msg.update.bulkSuccess(1), "1 profile updated");
    EXPECT_EQ(pt->pages.profiles.msg.update.bulkSuccess(2), "2 profiles updated");
    // French takes the one form for 0 when a text has no zero form.
    const auto fr = test::run(build(AppLocale::fr));
    // remainingDuration has no zero form, so 0 takes the one form, while English's rule gives the
    // other form, "0 days remaining".
    EXPECT_EQ(fr->components.subscriptionInfo.remainingDuration(0), "0 day remaining");
    // day has a zero form, so French keeps it at 0.
    EXPECT_EQ(fr->common.interval.day(0), "");
    const auto ru = test::run(build(AppLocale::ru));
    // 21 takes the one form and 22 the few form; English has no few form, so 22 falls back to
    // other.
    EXPECT_EQ(ru->pages.profiles.msg.update.bulkSuccess(21), "21 profile updated");
    EXPECT_EQ(ru->pages.profiles.msg.update.bulkSuccess(22), "22 profiles updated");
}

TEST_F(LocaleLoading, FaultyFilesFallBackToEnglishAndWarnOnce)
{
    QTemporaryDir dir;
    // Four faults in one file, each with its own warning: an unknown key, a parameter named cnt
    // instead of count, a plain string for a counted text, and two keys linking to each other.
    test::writeFile(dir.filePath("fr.json"), R"({"locale": "fr", "texts": {
        "common.ok": "D'accord",
        "common.nope": "rien",
        "pages.logs.linesMatch": [{"param": "cnt"}, " lignes"],
        "common.interval.day": "jour",
        "common.cancel": [{"key": "common.close"}],
        "common.close": [{"key": "common.cancel"}]
    }})");
    // Cut off mid-object, so the JSON does not parse.
    test::writeFile(dir.filePath("it.json"), R"({"locale": "it", "texts": {"common.ok": "Va bene",)");
    setCatalogueDirectory(dir.path());
    // Started before any build, so the warnings given at load are caught.
    test::LogCapture log;

    const auto fr = test::run(build(AppLocale::fr));
    EXPECT_EQ(fr->common.ok(), "D'accord");
    // The faulty text is replaced by English, while common.ok from the same file is kept.
    EXPECT_EQ(fr->pages.logs.linesMatch(3), "3 lines match");
    EXPECT_EQ(fr->common.interval.day(2), "2 days");
    // Neither side of the cycle keeps its link, so both answer in English.
    EXPECT_EQ(fr->common.cancel(), "Cancel");
    EXPECT_EQ(fr->common.close(), "Close");
    EXPECT_EQ(log.count(Level::WARNING, "unknownKey [common.nope]"), 1);
    EXPECT_EQ(log.count(Level::WARNING, "wrongParameter [pages.logs.linesMatch]"), 1);
    EXPECT_EQ(log.count(Level::WARNING, "wrongKind [common.interval.day]"), 1);
    EXPECT_EQ(log.count(Level::WARNING, "linkCycle [common.cancel]"), 1);

    const auto it = test::run(build(AppLocale::it));
    EXPECT_EQ(it->common.ok(), "OK");
    // An unreadable file still yields a catalogue for the locale asked for.
    EXPECT_EQ(it->locale(), AppLocale::it);
    EXPECT_EQ(log.count(Level::WARNING, "invalidJson"), 1);

    const auto es = test::run(build(AppLocale::es));
    EXPECT_EQ(es->common.ok(), "OK");
    EXPECT_EQ(log.count(Level::WARNING, "no catalogue for [es]"), 1);

    // Kept: building again reads nothing and warns no more.
    const auto before = log.records.size();
    test::run(build(AppLocale::fr));
    test::run(build(AppLocale::it));
    test::run(build(AppLocale::es));
    // Looking up the English replacement adds no warning either.
    fr->pages.logs.linesMatch(4);
    EXPECT_EQ(log.records.size(), before);
}
