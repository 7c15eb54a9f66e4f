/*
 * Tests the general preferences against a store in a fresh temporary directory. An empty store
 * reads every default and writes nothing. Stored texts parse into values or fall back to the
 * default. Values are written in their stored text forms and read back by a second container over
 * the same directory. The derived per-app mode follows both the switch and the mode. SetUp gives
 * each test a new container and store; readStored plants a raw text under a preference's key, and
 * storedText reads back the raw text that an update left.
 */
#include "preferences_fixture.h"

#include "core/preferences/general_preferences.h"

using namespace wendrake;
using namespace wendrake::test;

namespace {

// SetUp builds the container first because openStore needs it to resolve the shared store; store
// stays empty, with a test failure added, if the store cannot be opened.
class GeneralPreferencesTest : public PreferencesFixture {
protected:
    // The value a preference reads after its key was given a stored text.
    template <typename P> auto readStored(const P &provider, const QString &stored)
    {
        // The preference is read first so its own key() names the slot that the raw text goes
        // into.
        const auto pref = container->read(provider);
        const PreferenceValue value = stored;
        // run waits for the write, and its result tests true only when the set succeeded; a failed
        // write would make the read below meaningless.
        EXPECT_TRUE(run(store->set(pref->key(), value)));
        // Reading through entry() parses the stored text again, so a text written after the
        // notifier was built still shows; the return type is the preference's own value type.
        return pref->entry().read();
    }

    std::optional<QString> storedText(const QString &key) const
    {
        const auto value = store->get(key);
        if (!value)
            return std::nullopt;
        // std::get throws if the key holds anything but a text, so this is only used on keys these
        // preferences write as text.
        return std::get<QString>(*value);
    }

    void SetUp() override
    {
        container = makeContainer();
        store = openStore(*container);
    }

    std::unique_ptr<ProviderContainer> container;
    std::optional<PreferencesStore> store;
};

} // namespace

TEST_F(GeneralPreferencesTest, AnEmptyStoreReadsTheDefaults)
{
    EXPECT_EQ(container->read(Preferences::windowSize)->state(), QSizeF(868, 668));
    EXPECT_EQ(container->read(Preferences::windowPosition)->state(), std::nullopt);
    EXPECT_EQ(container->read(Preferences::profilesSort)->state(),
              (ProfilesSortChoice{ProfilesSort::lastUpdate, SortMode::descending}));
    EXPECT_EQ(container->read(Preferences::actionAtClose)->state(), ActionsAtClosing::ask);
    EXPECT_EQ(container->read(Preferences::logFilterLevel)->state(), Level::WARNING);
    EXPECT_EQ(container->read(Preferences::logFilterCategory)->state(), std::nullopt);
    EXPECT_EQ(container->read(Preferences::logBufferSize)->state(), 1000);
    EXPECT_EQ(container->read(Preferences::perAppProxyMode)->state(), AppProxyMode::exclude);
    EXPECT_TRUE(container->read(Preferences::disableMemoryLimit)->state());
    EXPECT_TRUE(container->read(Preferences::showSleepingProxies)->state());
    EXPECT_FALSE(container->read(Preferences::introCompleted)->state());
    // Reading a default must not create keys, or a later start could not tell a chosen value from
    // a default.
    EXPECT_TRUE(store->keys().isEmpty()) << "reading writes nothing";
}

TEST_F(GeneralPreferencesTest, StoredTextsReadAsValuesOrTheDefault)
{
    const QSizeF defaultSize(868, 668);
    EXPECT_EQ(readStored(Preferences::windowSize, QStringLiteral("1024.0,700.5")), QSizeF(1024, 700.5));
    // A third part is ignored, so "1024,700,3" reads as 1024 by 700. Fewer than two numbers,
    // non-numbers, the empty text, an infinite width or an empty second part all give the default
    // 868 by 668.
    EXPECT_EQ(readStored(Preferences::windowSize, QStringLiteral("1024,700,3")), QSizeF(1024, 700));
    for (const char *bad : {"1024", "a,b", "", "inf,700", "1024,"})
        EXPECT_EQ(readStored(Preferences::windowSize, QString::fromLatin1(bad)), defaultSize) << bad;
    EXPECT_EQ(readStored(Preferences::windowPosition, QStringLiteral("-10.0,20.25")), QPointF(-10, 20.25));
    // The position has no fallback point: an unparsable text reads as no position at all.
    EXPECT_EQ(readStored(Preferences::windowPosition, QStringLiteral("x,1")), std::nullopt);

    const ProfilesSortChoice defaultSort;
    EXPECT_EQ(readStored(Preferences::profilesSort, QStringLiteral("name:ascending")),
              (ProfilesSortChoice{ProfilesSort::name, SortMode::ascending}));
    // Only a known sort name and a known mode, separated by a colon and in lower case, parse;
    // "Name:ascending" fails on the case alone.
    for (const char *bad : {"date:ascending", "name:up", "name", "Name:ascending"})
        EXPECT_EQ(readStored(Preferences::profilesSort, QString::fromLatin1(bad)), defaultSort) << bad;

    EXPECT_EQ(readStored(Preferences::logFilterLevel, QStringLiteral("FINE")), Level::FINE);
    EXPECT_EQ(readStored(Preferences::logFilterLevel, QStringLiteral("warning")), Level::WARNING);
    EXPECT_EQ(readStored(Preferences::logFilterLevel, QStringLiteral("SHOUT")), Level::SHOUT);

    EXPECT_EQ(readStored(Preferences::logFilterCategory, QString()), std::nullopt);
    EXPECT_EQ(readStored(Preferences::logFilterCategory, QStringLiteral("core")), LogCategory::core);
    EXPECT_EQ(readStored(Preferences::logFilterCategory, QStringLiteral("Core")), std::nullopt);

    EXPECT_EQ(readStored(Preferences::autoAppsSelectionRegion, QStringLiteral("ir")), Region::ir);
    EXPECT_EQ(readStored(Preferences::autoAppsSelectionRegion, QString()), std::nullopt);
    EXPECT_EQ(readStored(Preferences::autoAppsSelectionRegion, QStringLiteral("xx")), std::nullopt);

    EXPECT_EQ(readStored(Preferences::actionAtClose, QStringLiteral("hide")), ActionsAtClosing::hide);
    // An unknown action falls back to ask, the default, rather than to any other known choice;
    // "off" likewise gives the default exclude.
    EXPECT_EQ(readStored(Preferences::actionAtClose, QStringLiteral("close")), ActionsAtClosing::ask);
    EXPECT_EQ(readStored(Preferences::perAppProxyMode, QStringLiteral("include")), AppProxyMode::include);
    EXPECT_EQ(readStored(Preferences::perAppProxyMode, QStringLiteral("off")), AppProxyMode::exclude);
}

TEST_F(GeneralPreferencesTest, ValuesAreWrittenInTheirStoredFormsAndReadBack)
{
    run(container->read(Preferences::windowSize)->update(QSizeF(868, 668)));
    // Whole numbers keep a ".0", so 868 is written as "868.0".
    EXPECT_EQ(storedText(QStringLiteral("window_size")), QStringLiteral("868.0,668.0"));
    run(container->read(Preferences::windowSize)->update(QSizeF(1024, 700.5)));
    EXPECT_EQ(storedText(QStringLiteral("window_size")), QStringLiteral("1024.0,700.5"));

    const auto position = container->read(Preferences::windowPosition);
    run(position->update(QPointF(-10, 0.1)));
    EXPECT_EQ(storedText(QStringLiteral("window_position")), QStringLiteral("-10.0,0.1"));

    run(container->read(Preferences::profilesSort)->update({ProfilesSort::name, SortMode::ascending}));
    EXPECT_EQ(storedText(QStringLiteral("profiles_sort")), QStringLiteral("name:ascending"));
    run(container->read(Preferences::logFilterLevel)->update(Level::FINE));
    EXPECT_EQ(storedText(QStringLiteral("log-filter-level")), QStringLiteral("FINE"));
    run(container->read(Preferences::logFilterCategory)->update(std::nullopt));
    EXPECT_EQ(storedText(QStringLiteral("log-filter-category")), QString()) << "none is the empty text";
    run(container->read(Preferences::autoAppsSelectionRegion)->update(Region::br));
    EXPECT_EQ(storedText(QStringLiteral("auto_apps_selection_region")), QStringLiteral("br"));
    run(container->read(Preferences::actionAtClose)->update(ActionsAtClosing::exit));
    EXPECT_EQ(storedText(QStringLiteral("action_at_close")), QStringLiteral("exit"));

    // A later start reads what was written.
    auto next = makeContainer();
    // A second container over the same directory stands for a later start: it sees only what
    // reached the file.
    openStore(*next);
    EXPECT_EQ(next->read(Preferences::windowSize)->state(), QSizeF(1024, 700.5));
    EXPECT_EQ(next->read(Preferences::windowPosition)->state(), QPointF(-10, 0.1));
    EXPECT_EQ(next->read(Preferences::profilesSort)->state(),
              (ProfilesSortChoice{ProfilesSort::name, SortMode::ascending}));
    EXPECT_EQ(next->read(Preferences::logFilterLevel)->state(), Level::FINE);
    EXPECT_EQ(next->read(Preferences::autoAppsSelectionRegion)->state(), Region::br);
    EXPECT_EQ(next->read(Preferences::actionAtClose)->state(), ActionsAtClosing::exit);

    // Unlike a category of none, which is stored as the empty text, a position of none removes its
    // key.
    run(position->update(std::nullopt));
    EXPECT_FALSE(store->contains(QStringLiteral("window_position"))) << "no position removes the key";
    EXPECT_EQ(position->state(), std::nullopt);
}

TEST_F(GeneralPreferencesTest, PerAppModeInUseFollowsTheSwitchAndTheMode)
{
    // Collects every new value the listener is told, to check that only real changes are reported.
    std::vector<std::optional<AppProxyMode>> told;
    const auto subscription = container->listen(
        Preferences::perAppProxyModeInUse, [&told](const std::optional<std::optional<AppProxyMode>> &,
                                                   const std::optional<AppProxyMode> &next) { told.push_back(next); });
    // The derived value is none while the per-app switch is off, whatever the mode.
    EXPECT_EQ(container->read(Preferences::perAppProxyModeInUse), std::nullopt);

    run(container->read(Preferences::perAppProxyMode)->update(AppProxyMode::include));
    // The derived provider recomputes and notifies through the event loop, so events are processed
    // before each check.
    turn();
    EXPECT_EQ(container->read(Preferences::perAppProxyModeInUse), std::nullopt) << "off whatever the mode";

    // reset returns the mode to its default exclude, so turning the switch on then gives exclude.
    run(container->read(Preferences::perAppProxyMode)->reset());
    run(container->read(Preferences::perAppProxyEnabled)->update(true));
    turn();
    EXPECT_EQ(container->read(Preferences::perAppProxyModeInUse), AppProxyMode::exclude);

    run(container->read(Preferences::perAppProxyMode)->update(AppProxyMode::include));
    turn();
    EXPECT_EQ(container->read(Preferences::perAppProxyModeInUse), AppProxyMode::include);

    run(container->read(Preferences::perAppProxyEnabled)->update(false));
    turn();
    EXPECT_EQ(container->read(Preferences::perAppProxyModeInUse), std::nullopt);
    // Exactly three notices: changing the mode while the switch was off, and the reset, left the
    // derived value at none, so neither was reported.
    EXPECT_EQ(told,
              (std::vector<std::optional<AppProxyMode>>{AppProxyMode::exclude, AppProxyMode::include, std::nullopt}));
}
