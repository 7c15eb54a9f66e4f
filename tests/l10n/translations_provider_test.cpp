// The chosen locale in the preferences store, and the catalogue that follows it.
#include "core/localization/l10n.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations_loader.h"

#include "l10n_test_support.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

using Catalogue = std::shared_ptr<const Translations>;

// Builds ProviderContainers over a preferences file in a fresh temporary directory and counts how
// often the device locale is asked for.
class TranslationsProvider : public test::CatalogueFixture {
protected:
    QString storePath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

    // A failed open is a test failure and yields a default-constructed store, the same kind the
    // failed-write test passes as one that cannot write.
    PreferencesStore openStore() const
    {
        auto store = PreferencesStore::open(storePath());
        EXPECT_TRUE(store);
        return store ? *store : PreferencesStore();
    }

    // A container over the store in the temporary directory, with `device` as the device's locale.
    std::unique_ptr<ProviderContainer> container(AppLocale device, std::optional<PreferencesStore> store = {})
    {
        // With no store given each container opens the file again, so a later container reads what
        // an earlier one wrote, as the restart case needs.
        if (!store)
            store = openStore();
        return std::make_unique<ProviderContainer>(
            std::vector<Override>{sharedPreferencesProvider.overrideWithValue(*store),
                                  localePreferencesProvider.overrideWith([this, device](Ref &ref) {
                                      // The device callback counts its calls, so tests can prove a
                                      // stored choice skips the device and that nothing stored
                                      // asks it exactly once.
                                      return createLocalePreferences(ref, [this, device] {
                                          ++deviceAsked;
                                          return device;
                                      });
                                  })});
    }

    static Catalogue settled(ProviderContainer &c)
    {
        // Runs the provider's future to completion; returns the catalogue pointer, or null with a
        // failure recorded.
        auto value = test::run(c.future(translationsProvider));
        EXPECT_TRUE(value);
        return value ? value->ptr : nullptr;
    }

    // Writes raw text under the locale key, bypassing the locale preferences, so spellings the app
    // would not write itself can be read back.
    void store(const QString &text) { test::run(openStore().set(QStringLiteral("locale"), text)); }

    // Counts across every container made in one test, not per container.
    int deviceAsked = 0;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(TranslationsProvider, FollowsTheDeviceUntilALocaleIsChosen)
{
    auto c = container(AppLocale::de);
    const Catalogue de = settled(*c);
    ASSERT_TRUE(de);
    EXPECT_EQ(de->locale(), AppLocale::de);
    EXPECT_EQ(de->pages.home.title(), "Startseite");
    EXPECT_EQ(deviceAsked, 1);
    // The device's locale is used but not written to the store.
    EXPECT_FALSE(openStore().contains(QStringLiteral("locale")));
}

TEST_F(TranslationsProvider, ReadsTheStoredChoice)
{
    const std::vector<std::pair<const char *, AppLocale>> cases = {
        {"zh", AppLocale::zhCn}, {"zhTw", AppLocale::zhTw}, {"fa", AppLocale::fa}, {"pt_BR", AppLocale::en}};
    // Stored names map to locales, with zh meaning simplified Chinese; an unrecognised name such
    // as pt_BR gives en, not the device's de, and the device is never asked.
    for (const auto &[stored, expected] : cases) {
        store(QString::fromLatin1(stored));
        auto c = container(AppLocale::de);
        EXPECT_EQ(c->read(localePreferencesProvider)->state(), expected) << stored;
        EXPECT_EQ(settled(*c)->locale(), expected) << stored;
    }
    EXPECT_EQ(deviceAsked, 0);
    // A name that names nothing stays stored as it was.
    EXPECT_EQ(openStore().get(QStringLiteral("locale")), PreferenceValue(QStringLiteral("pt_BR")));
}

TEST_F(TranslationsProvider, AChangeReloadsWhileThePreviousCatalogueStaysReadable)
{
    auto c = container(AppLocale::en);
    const Catalogue en = settled(*c);
    ASSERT_EQ(en->locale(), AppLocale::en);

    auto prefs = c->read(localePreferencesProvider);
    // changeLocale puts the new locale in force at once and returns the pending write.
    auto write = prefs->changeLocale(AppLocale::de);
    EXPECT_EQ(prefs->state(), AppLocale::de); // in force before the write is awaited
    // During the rebuild the provider reports loading yet still holds the English catalogue, so
    // readers never meet an empty one.
    const auto reloading = c->read(translationsProvider);
    EXPECT_TRUE(reloading.isLoading());
    ASSERT_TRUE(reloading.value());
    EXPECT_EQ(reloading.value()->ptr, en);

    EXPECT_TRUE(test::run(std::move(write)));
    EXPECT_EQ(settled(*c)->locale(), AppLocale::de);

    // After a restart the stored choice wins over the device.
    auto restarted = container(AppLocale::fr);
    EXPECT_EQ(settled(*restarted)->locale(), AppLocale::de);
    EXPECT_EQ(deviceAsked, 1);
}

TEST_F(TranslationsProvider, TwoQuickChangesEndOnTheLast)
{
    auto c = container(AppLocale::en);
    settled(*c);
    auto prefs = c->read(localePreferencesProvider);
    auto first = prefs->changeLocale(AppLocale::de);
    c->read(translationsProvider); // the build for de starts
    // The de build is already in flight when it is overtaken by the change to it.
    auto second = prefs->changeLocale(AppLocale::it);
    test::run(std::move(first));
    test::run(std::move(second));
    EXPECT_EQ(settled(*c)->locale(), AppLocale::it);
    // Lets a late completion of the de build be delivered; the provider must still hold it.
    for (int i = 0; i < 5; ++i) // a late end of the de build changes nothing
        QCoreApplication::processEvents();
    EXPECT_EQ(c->read(translationsProvider).value()->ptr->locale(), AppLocale::it);
    EXPECT_EQ(openStore().get(QStringLiteral("locale")), PreferenceValue(QStringLiteral("it")));
}

TEST_F(TranslationsProvider, AFailedWriteReachesTheCallerWithTheLocaleInForce)
{
    auto c = container(AppLocale::en, PreferencesStore()); // a store that cannot write
    auto prefs = c->read(localePreferencesProvider);
    // The write's result is false, but the locale change and the rebuild go ahead regardless.
    const auto written = test::run(prefs->changeLocale(AppLocale::de));
    EXPECT_FALSE(written);
    EXPECT_EQ(prefs->state(), AppLocale::de);
    EXPECT_EQ(settled(*c)->locale(), AppLocale::de);
}

TEST_F(TranslationsProvider, TheQmlSingletonFollowsTheProvider)
{
    auto c = container(AppLocale::en);
    settled(*c);
    L10n *l10n = L10n::instance();
    // From here the singleton mirrors this container's translations provider.
    l10n->follow(*c);
    EXPECT_EQ(l10n->locale(), "en");
    c->read(localePreferencesProvider)->changeLocaleTo(QStringLiteral("de"));
    // Reading starts the rebuild; the singleton shows reloading while en stays in force until the
    // build settles.
    c->read(translationsProvider);
    EXPECT_TRUE(l10n->reloading());
    EXPECT_EQ(l10n->locale(), "en");
    settled(*c);
    EXPECT_FALSE(l10n->reloading());
    EXPECT_EQ(l10n->locale(), "de");
    EXPECT_EQ(l10n->text("pages.home.title"), "Startseite");
    // The container goes first, then the singleton gets an empty catalogue so German does not
    // carry into later tests.
    c.reset();
    l10n->setTranslations(std::make_shared<const Translations>());
}
