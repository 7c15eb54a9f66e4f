// The keep-tags dialog and the deep-search question in the screen tour, light and dark: not
// connected (connect card), connected with sleeping proxies (banner), both facet menus (the region
// menu searching), the tray's hidden chosen ones, no match, and a narrow window.
#include "core/dialog/dialog_notifier.h"
#include "core/preferences/preferences_store.h"
#include "core/router/root_nav_key.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_preferences.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "support/dialog_window.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::run;

// Renders the keep-tags dialog and the deep-search question to PNG pictures, once per theme. One
// fixed table of sixteen rows feeds two things: the dialog's model, which gets each row's tag and
// raw type, and a live outbound group built from the same rows, so the tags agree between them.
// The fixture opens a preferences store in a temporary home, builds a provider container over it
// and hands that container to the theme controller. Each dialog is shown through the dialog
// notifier and photographed once its route appears. It is then dismissed and its task is run to
// the end.
struct Row {
    const char *flag;
    const char *name;
    const char *type;
    int delay;
    const char *country;
};

// Sixteen rows, one per proxy. Only the WARP row has an empty flag and country, so its tag is its
// bare name and liveGroup gives it no address information.
const Row kRows[] = {
    {"DE", "Frankfurt 1", "vless", 142, "de"},  {"DE", "Frankfurt 2", "vless", 188, "de"},
    {"DE", "Berlin", "trojan", 0, "de"},        {"NL", "Amsterdam", "trojan", 388, "nl"},
    {"NL", "Rotterdam", "vmess", 65000, "nl"},  {"NL", "Utrecht", "vless", 912, "nl"},
    {"FR", "Paris", "shadowsocks", 930, "fr"},  {"FR", "Lyon", "shadowsocks", 0, "fr"},
    {"US", "Dallas", "hysteria2", 1710, "us"},  {"CA", "Toronto", "tuic", 220, "ca"},
    {"JP", "Tokyo", "vless", 265, "jp"},        {"SG", "Singapore", "vless", 214, "sg"},
    {"TR", "Istanbul", "vmess", 160, "tr"},     {"", "WARP endpoint", "wireguard", 0, ""},
    {"DE", "Munich", "vless", 120, "de"},       {"GB", "London", "vless", 205, "gb"},
};

QString tagOf(const Row &r)
{
    // A non-empty flag code goes through flagOf and is joined to the name by one space. An empty
    // one leaves just the name, so the WARP row's tag is "WARP endpoint", the string the
    // deep-search question is shown for later.
    return (*r.flag ? flagOf(QString::fromLatin1(r.flag)) + u' ' : QString()) + QString::fromLatin1(r.name);
}

std::shared_ptr<qcore::OutboundGroup> liveGroup(bool someAsleep)
{
    auto g = std::make_shared<qcore::OutboundGroup>();
    g->set_tag("select");
    int i = 0;
    for (const Row &r : kRows) {
        ++i;
        // With someAsleep, every fourth row by its 1-based count is left out: Amsterdam, Lyon,
        // Singapore and London, which leaves twelve of sixteen. i is raised before the check, so
        // the count stays in step with the table across skipped rows.
        if (someAsleep && (i % 4 == 0))
            continue;
        auto *o = g->add_items();
        o->set_tag(tagOf(r).toStdString());
        o->set_tagdisplay(o->tag());
        // The live item's type goes through protocolName, while makeModel passes the table's raw
        // type string.
        o->set_type(protocolName(QString::fromLatin1(r.type)).toStdString());
        o->set_status(qcore::READY);
        o->set_urltestdelay(r.delay);
        // Only rows with a country get an address and a country code, so the WARP item has none.
        if (*r.country) {
            o->mutable_ipinfo()->set_ip("198.51.100.7");
            o->mutable_ipinfo()->set_country_code(r.country);
        }
        // Only the second row, Frankfurt 2, carries speeds. Row 2 is never one of the skipped
        // fourth rows, so both variants of the group have them.
        if (i == 2) {
            o->set_downloadspeed(5'900'000);
            o->set_uploadspeed(2'600'000);
        }
    }
    return g;
}

class KeepTagsScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pictures go to WENDRAKE_SCREENS_DIR when it is set, otherwise to a temporary directory.
        // preferences.json lives in the separate temporary home, so the theme changes made here
        // are written only there.
        out = qEnvironmentVariable("WENDRAKE_SCREENS_DIR");
        if (out.isEmpty())
            out = outDir.path();
        QDir().mkpath(out);
        auto opened = PreferencesStore::open(home.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(*store),
        });
        ThemeController::instance()->setContainer(container.get());
    }
    void TearDown() override
    {
        // Teardown reverses setup. The window goes first, then the theme controller drops the
        // container before the container is destroyed, so the controller is never left pointing at
        // a freed container.
        window.reset();
        ThemeController::instance()->setContainer(nullptr);
        container.reset();
    }
    void showWindow(int width, int height)
    {
        // The window before leaves the navigator first.
        window.reset();
        window = std::make_unique<test::DialogWindow>(width, height);
        ASSERT_TRUE(window->ready());
    }
    // The dialog keeps it once shown.
    KeepTagsModel *makeModel()
    {
        std::vector<KeepTagsState::Proxy> proxies;
        for (const Row &r : kRows)
            proxies.push_back({tagOf(r), QString::fromLatin1(r.type)});
        KeepTagsHost host;
        // The chosen tags are Frankfurt 1, Lyon and the WARP endpoint. Lyon is one of the rows
        // that liveGroup(true) leaves out of the live group.
        return new KeepTagsModel(proxies, QStringList{tagOf(kRows[0]), tagOf(kRows[7]), tagOf(kRows[13])},
                                               std::move(host), defaultKeepTagsTimings());
    }
    void shoot(const QString &name)
    {
        // Waits 450 ms before grabbing. The file is out/<name>-<theme>.png, for example
        // dialog-keep-tags-narrow-light.png.
        QTest::qWait(450);
        const QImage image = window->window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = out + u'/' + name + u'-' + theme + QStringLiteral(".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    void click(const QString &name)
    {
        // An ASSERT in a helper only returns from the helper. A missing item fails the test, but
        // the caller's later steps still run.
        ASSERT_TRUE(window->click(name)) << name.toStdString();
        QTest::qWait(100);
    }
    void closeDialog(QCoro::Task<std::optional<QStringList>> &&shown)
    {
        // Dismisses the topmost route, which is the dialog just shown. Its task is run only
        // afterwards, and its result is not looked at.
        rootNavKey().routes().constLast()->dismiss();
        run(std::move(shown));
    }

    QTemporaryDir outDir, home;
    QString out, theme;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<test::DialogWindow> window;
};

TEST_F(KeepTagsScreens, DialogStatesAndTheDeepSearchQuestion)
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        // theme is part of every file name that shoot writes in this pass.
        theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));
        showWindow(1280, 900);
        auto dialogs = container->read(dialogNotifierProvider);

        {
            auto model = makeModel();
            auto shown = dialogs->showKeepTags(model);
            // A non-empty route list means the dialog has been pushed onto the navigator.
            ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
            shoot(QStringLiteral("dialog-keep-tags-offline"));
            // While a connection is under way the card waits instead of offering Connect.
            model->setConnecting(true);
            // The connecting text must exist, and the Connect button must not be visible anywhere
            // under the content item.
            EXPECT_TRUE(window->find(QStringLiteral("connectingText")));
            EXPECT_FALSE(test::findVisible(window->window()->contentItem(), QStringLiteral("keepTagsConnect")));
            shoot(QStringLiteral("dialog-keep-tags-connecting"));
            closeDialog(std::move(shown));
        }
        {
            auto model = makeModel();
            // Each setLive is followed by rebuild so the model takes in the new group: first the
            // full group, then the one missing four rows.
            model->setLive(liveGroup(false));
            model->rebuild();
            // Some fall asleep while the dialog stays open: the banner offers the wake.
            model->setLive(liveGroup(true));
            model->rebuild();
            auto shown = dialogs->showKeepTags(model);
            ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
            shoot(QStringLiteral("dialog-keep-tags-live"));
            // Clicking the chip opens the protocol menu, and each option click picks one protocol.
            // The next click on the same chip closes the menu before the country chip is used.
            click(QStringLiteral("facetProtocolChip"));
            click(QStringLiteral("facetOption_VLESS"));
            click(QStringLiteral("facetOption_Hysteria2"));
            shoot(QStringLiteral("dialog-keep-tags-protocols"));
            click(QStringLiteral("facetProtocolChip"));
            click(QStringLiteral("facetCountryChip"));
            auto *search = window->find(QStringLiteral("facetCountrySearch"));
            ASSERT_TRUE(search);
            // The search text is set directly as a property instead of being typed.
            search->setProperty("text", QStringLiteral("fr"));
            shoot(QStringLiteral("dialog-keep-tags-regions"));
            click(QStringLiteral("facetCountryChip"));
            // The show-chosen switch is flipped for the picture of the chosen tags that are not
            // shown.
            model->flipShowChosen();
            shoot(QStringLiteral("dialog-keep-tags-not-shown"));
            model->setSearch(QStringLiteral("nowhere"));
            shoot(QStringLiteral("dialog-keep-tags-no-match"));
            closeDialog(std::move(shown));
        }
        // A 420 by 760 window replaces the wide one for the narrow shot and for the deep-search
        // question.
        showWindow(420, 760);
        {
            auto model = makeModel();
            model->setLive(liveGroup(false));
            model->rebuild();
            // The model is put in the answering status before it is shown.
            model->flipStatus(KeepTagsStatus::answering);
            auto shown = dialogs->showKeepTags(model);
            ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
            shoot(QStringLiteral("dialog-keep-tags-narrow"));
            closeDialog(std::move(shown));
        }
        auto question = dialogs->showDeepSearch(QStringLiteral("WARP endpoint"));
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }));
        shoot(QStringLiteral("dialog-deep-search"));
        rootNavKey().routes().constLast()->dismiss();
        // Dismissed without an answer, the question's task yields a false value.
        EXPECT_FALSE(run(std::move(question)));
        // The window is dropped at the end of each pass, so the next theme starts from a new 1280
        // by 900 window.
        window.reset();
    }
}

} // namespace
} // namespace wendrake
