// The free-profiles document, the override a free profile is added with, the consent's links, and
// the grid in the add sheet with its switch forced on over the stand-in engine.
#include "add_flow_fixture.h"

#include "core/dialog/consent_text.h"
#include "features/profile/add/free_btns_model.h"
#include "features/profile/add/model/free_profile_model.h"
#include "features/profile/notifier/free_profiles_notifier.h"
#include "features/settings/data/config_options.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

// Builds one profile object from a fixed template. An empty region string leaves the region array
// empty, and the fa title is the en title with a fixed prefix. Tags and consent are the same for
// every entry.
nlohmann::json entry(const char *region, const char *title, const std::string &sublink)
{
    nlohmann::json e = nlohmann::json::parse(R"({
        "region": [], "title": {"en": "", "fa": ""}, "sublink": "",
        "tags": {"en": ["fast", "no logs"], "fa": ["سریع"]},
        "consent": {"en": "Run by [volunteers] (https://example.org/terms).", "fa": "شرایط"}
    })");
    // Checks only the first character, so "" means no region.
    if (*region)
        e["region"] = nlohmann::json::array({region});
    e["title"]["en"] = title;
    e["title"]["fa"] = std::string("پروفایل ") + title;
    e["sublink"] = sublink;
    return e;
}

TEST(FreeProfilesModel, ReadsAndWritesTheSameDocument)
{
    // The unknown top-level key must be ignored by the reader.
    nlohmann::json doc{{"profiles", nlohmann::json::array()}, {"ignored", 1}};
    doc["profiles"].push_back(entry("ir", "Iran one", "https://a.example/sub"));
    nlohmann::json both = entry("", "Everywhere", "https://b.example/sub");
    // Unknown feature names are kept as given, not filtered out.
    both["needed_features"] = {"warp_over_proxies", "fragment", "unknown"};
    doc["profiles"].push_back(both);
    nlohmann::json nulled = entry("cn", "Null features", "https://c.example/sub");
    // An explicit null reads the same as a missing key: no needed features.
    nulled["needed_features"] = nullptr;
    doc["profiles"].push_back(nulled);

    const FreeProfilesModel model = FreeProfilesModel::fromJson(doc);
    ASSERT_EQ(model.profiles.size(), 3u);
    EXPECT_EQ(model.profiles[0].region, QStringList{QStringLiteral("ir")});
    EXPECT_EQ(model.profiles[0].title.fa, QStringLiteral("پروفایل Iran one"));
    EXPECT_EQ(model.profiles[0].tags.fa, QStringList{QStringLiteral("سریع")});
    EXPECT_FALSE(model.profiles[0].neededFeatures);
    EXPECT_EQ(model.profiles[1].neededFeatures,
              (QStringList{QStringLiteral("warp_over_proxies"), QStringLiteral("fragment"), QStringLiteral("unknown")}));
    EXPECT_FALSE(model.profiles[2].neededFeatures);

    // ordered_json keeps key order, so the first key written can be checked. Absent features are
    // written back as an explicit null.
    const nlohmann::ordered_json written = model.toJson();
    EXPECT_TRUE(written["profiles"][0]["needed_features"].is_null());
    EXPECT_EQ(written["profiles"][0].begin().key(), "region");
    // Writing and reading back yields an equal model.
    EXPECT_EQ(FreeProfilesModel::fromJson(nlohmann::json::parse(written.dump())), model);
}

TEST(FreeProfilesModel, AMistypedFieldMakesTheDocumentUnreadable)
{
    // Each lambda breaks the document in one way: wrong types, a missing profiles, sublink or
    // consent.en, a null sublink, or a non-string feature. Every one must make fromJson throw
    // std::runtime_error.
    const std::function<void(nlohmann::json &)> breaks[] = {
        [](nlohmann::json &d) { d["profiles"] = "none"; },
        [](nlohmann::json &d) { d.erase("profiles"); },
        [](nlohmann::json &d) { d["profiles"][0] = 1; },
        [](nlohmann::json &d) { d["profiles"][0]["region"] = "ir"; },
        [](nlohmann::json &d) { d["profiles"][0]["region"] = {1}; },
        [](nlohmann::json &d) { d["profiles"][0]["title"]["fa"] = 3; },
        [](nlohmann::json &d) { d["profiles"][0]["title"] = "title"; },
        [](nlohmann::json &d) { d["profiles"][0].erase("sublink"); },
        [](nlohmann::json &d) { d["profiles"][0]["sublink"] = nullptr; },
        [](nlohmann::json &d) { d["profiles"][0]["tags"]["en"] = "fast"; },
        [](nlohmann::json &d) { d["profiles"][0]["consent"].erase("en"); },
        [](nlohmann::json &d) { d["profiles"][0]["needed_features"] = {"fragment", 2}; },
        [](nlohmann::json &d) { d["profiles"][0]["needed_features"] = "fragment"; },
    };
    int index = 0;
    for (const auto &breakIt : breaks) {
        // The document is rebuilt on each pass, so every break is tested alone.
        nlohmann::json doc{{"profiles", {entry("", "a", "https://a.example"), entry("", "b", "https://b.example")}}};
        breakIt(doc);
        EXPECT_THROW(FreeProfilesModel::fromJson(doc), std::runtime_error) << "case " << index;
        ++index;
    }
}

TEST(FreeProfilesModel, TheOverrideFollowsTheNeededFeatures)
{
    // Absent features leave both fields unset, while any list sets fragment to false unless it
    // contains "fragment". warp_over_proxies gives "warp", but psiphon_over_proxies wins when both
    // are listed.
    const struct {
        std::optional<QStringList> features;
        std::optional<QString> extraSecurity;
        std::optional<bool> fragment;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {QStringList{}, std::nullopt, false},
        {QStringList{QStringLiteral("fragment")}, std::nullopt, true},
        {QStringList{QStringLiteral("warp_over_proxies")}, QStringLiteral("warp"), false},
        {QStringList{QStringLiteral("warp_over_proxies"), QStringLiteral("psiphon_over_proxies")}, QStringLiteral("psiphon"), false},
        {QStringList{QStringLiteral("psiphon_over_proxies"), QStringLiteral("fragment")}, QStringLiteral("psiphon"), true},
        {QStringList{QStringLiteral("other")}, std::nullopt, false},
    };
    // One profile is reused; only neededFeatures changes between rows.
    FreeProfile p = FreeProfile::fromJson(entry("", "Title", "https://a.example/sub"));
    for (const auto &c : cases) {
        p.neededFeatures = c.features;
        const UserOverride o = freeProfileUserOverride(p, false);
        EXPECT_EQ(o.extraSecurity, c.extraSecurity);
        EXPECT_EQ(o.enableFragment, c.fragment);
        EXPECT_EQ(o.name, QStringLiteral("Title"));
        // The remaining fields are the same whatever the features are.
        EXPECT_EQ(o.updateInterval, 12);
        EXPECT_FALSE(o.isAutoUpdateDisable);
        EXPECT_EQ(o.version, 3);
        EXPECT_EQ(o.adminPreference, UserAdminPreference::unset);
        EXPECT_FALSE(o.keepTop);
    }
    // Passing true takes the fa title instead of the en one.
    EXPECT_EQ(freeProfileUserOverride(p, true).name, QStringLiteral("پروفایل Title"));
}

// Only http or https links with a host are accepted, and the scheme is case-insensitive.
// consentLinkOpens must apply the same rule as freeProfileLinkAccepted.
TEST(FreeProfilesModel, OnlyWebLinksAreAddedOrOpened)
{
    const struct {
        const char *link;
        bool ok;
    } cases[] = {
        {"https://a.example/sub", true}, {"HTTP://a.example/x?y=1", true}, {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},   {"mailto:a@b.example", false},    {"https://", false},
        {"vless://id@host:443", false},  {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(freeProfileLinkAccepted(QString::fromLatin1(c.link)), c.ok) << c.link;
        EXPECT_EQ(consentLinkOpens(QUrl(QString::fromLatin1(c.link))), c.ok) << c.link;
    }
    // The spaces between "]" and "(" are removed only when the target is an accepted link. The
    // javascript target stays split, so it does not form a link.
    EXPECT_EQ(consentMarkdown(QStringLiteral("[terms]  (https://x.example) and [x] (javascript:y)")),
              QStringLiteral("[terms](https://x.example) and [x] (javascript:y)"));
}

// Already finished; serves as the free-profiles notifier's value.
QCoro::Task<ProviderResult<FreeProfileList>> give(FreeProfileList list)
{
    co_return list;
}

class FreeGridTest : public test::AddFlowFixture {
protected:
    void SetUp() override
    {
        // The overrides are pushed before the base SetUp so they are in place when it runs.
        extraOverrides.push_back(freeSwitchNotifierProvider.overrideWithValue(true));
        extraOverrides.push_back(freeProfilesNotifierProvider.overrideWith(
            [this](Ref) { return give(list); }));
        AddFlowFixture::SetUp();
        // Every added free profile points at this path, which answers with a subscription body.
        server.answers[QStringLiteral("/free")] = test::Answer{200, {}, test::subscriptionBody()};
    }
    FreeProfile profile(const char *region, const char *title, const QString &link, std::optional<QStringList> needs = {})
    {
        FreeProfile p = FreeProfile::fromJson(entry(region, title, link.toStdString()));
        p.neededFeatures = needs;
        return p;
    }
    FreeBtnsModel *grid() const
    {
        // Returns null while the view is absent, so waits can poll grid() safely.
        QQuickItem *view = find(QStringLiteral("freeBtns"));
        return view ? view->findChild<FreeBtnsModel *>(QStringLiteral("freeBtnsModel")) : nullptr;
    }
    // The feature lines a tile shows.
    static int features(QQuickItem *tile)
    {
        // Recursively counts visible descendants named freeFeature; a null tile counts 0.
        int n = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            n += item->objectName() == QLatin1String("freeFeature") && item->isVisible();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        if (tile)
            walk(tile);
        return n;
    }

    FreeProfileList list;
};

TEST_F(FreeGridTest, EveryEntryShowsWhileTheRegionHasOneAndATapAddsAfterConsent)
{
    // The region is ir, yet all four entries, other regions included, are expected as tiles.
    run(container->read(ConfigOptions::region)->update(Region::ir));
    const QString link = server.url(QStringLiteral("/free"));
    list.profiles = {profile("cn", "China", link), profile("ir", "Iran", link, QStringList{QStringLiteral("psiphon_over_proxies"), QStringLiteral("warp_over_proxies")}),
                     profile("ru", "Russia", link, QStringList{QStringLiteral("fragment")}), profile("tr", "Turkey", link)};
    openSheet(std::nullopt);
    // freeBtn3 is the fourth tile, so all four have been built.
    ASSERT_TRUE(waitFor(QStringLiteral("freeBtn3")));
    FreeBtnsModel *model = grid();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->status(), QStringLiteral("data"));
    EXPECT_EQ(model->tiles().size(), 4);
    QTest::qWait(300);
    // The screenshot is only written to the temp folder; nothing checks it.
    window->grabWindow().save(QDir::temp().filePath(QStringLiteral("free_grid_sheet.png")));
    // The grid switches from one to two columns between widths 456 and 457.
    EXPECT_EQ(model->columns(800), 2);
    EXPECT_EQ(model->columns(456), 1);
    EXPECT_EQ(model->columns(457), 2);
    // freeBtn1 is the ir entry with two needed features; freeBtn0 has none.
    EXPECT_EQ(features(find(QStringLiteral("freeBtn1"))), 2);
    EXPECT_EQ(features(find(QStringLiteral("freeBtn0"))), 0);

    // Declined terms add nothing.
    click(find(QStringLiteral("freeBtn1")));
    ASSERT_TRUE(waitFor(QStringLiteral("freeProfileConsentCancel")));
    click(find(QStringLiteral("freeProfileConsentCancel")));
    // Cancelling leaves only the sheet's route open.
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 1; }));
    // The short wait gives a late request time to arrive before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(server.count(QStringLiteral("/free")), 0);

    click(find(QStringLiteral("freeBtn1")));
    ASSERT_TRUE(waitFor(QStringLiteral("freeProfileConsentContinue")));
    click(find(QStringLiteral("freeProfileConsentContinue")));
    // Continuing fetches the link and finishes the sheet; the add can take a while, hence the 15 s
    // limit.
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
    const std::optional<ProfileEntity> active = activeProfileOnce(true);
    ASSERT_TRUE(active && active->asRemote());
    EXPECT_EQ(active->asRemote()->url, link);
    EXPECT_EQ(active->name(), QStringLiteral("Iran"));
    ASSERT_TRUE(active->asRemote()->userOverride);
    // "psiphon" because the list contains psiphon_over_proxies, which wins over warp_over_proxies.
    EXPECT_EQ(active->asRemote()->userOverride->extraSecurity, QStringLiteral("psiphon"));
    EXPECT_EQ(active->asRemote()->userOverride->updateInterval, 12);
}

TEST_F(FreeGridTest, WhatIsMissingAndLinksThatAreNotOffered)
{
    run(container->read(ConfigOptions::region)->update(Region::ir));
    list.profiles = {profile("cn", "China", QStringLiteral("javascript:alert(1)")),
                     profile("ru", "Files", QStringLiteral("file:///etc/passwd"))};
    openSheet(std::nullopt);
    ASSERT_TRUE(waitFor(QStringLiteral("freeMessage")));
    // No entry has region ir, so the message names the region in curly quotes.
    EXPECT_EQ(find(QStringLiteral("freeMessage"))->property("text").toString(),
              QStringLiteral("No free subscription found for “ir”"));

    // Seen in another region, a link of another scheme is refused with a message, unasked.
    run(container->read(ConfigOptions::region)->update(Region::cn));
    // Switching to cn makes the list show as data.
    ASSERT_TRUE(waitUntil([&] { return grid() && grid()->status() == QStringLiteral("data"); }));
    // Both links have non-web schemes, so add() refuses them with an "Invalid URL" toast and opens
    // no consent dialog.
    grid()->add(0);
    grid()->add(1);
    ASSERT_TRUE(waitUntil([&] { return shownToasts.contains(QStringLiteral("Invalid URL")); }));
    EXPECT_EQ(openRoutes(), 1) << "no consent dialog";
    EXPECT_FALSE(activeProfile());

    // With an empty list and the provider invalidated, the message no longer names a region.
    list.profiles.clear();
    container->invalidate(freeProfilesNotifierProvider);
    ASSERT_TRUE(waitUntil([&] { return grid() && grid()->message() == QStringLiteral("No free subscription found"); }));
}

} // namespace
} // namespace wendrake
