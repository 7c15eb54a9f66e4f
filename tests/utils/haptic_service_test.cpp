/*
 * Tests HapticService, which plays light, medium and heavy impacts through a player hook only
 * while the haptic_feedback preference allows it. The fixture installs a player that records each
 * impact and removes it after each test; container() builds a provider container whose
 * shared-preferences provider is overridden with a store file in a temporary directory, optionally
 * preset with a value. The tests check how each stored value maps to on or off and that the
 * service provider is rebuilt when the preference changes.
 */
#include "core/haptic/haptic_service.h"

#include "core/preferences/preferences_store.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

class HapticServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setPlayer is called on the class rather than on an instance, so TearDown must clear it;
        // otherwise the hook would keep calling into a destroyed fixture.
        HapticService::setPlayer([this](HapticImpact impact) { played.push_back(impact); });
    }
    void TearDown() override { HapticService::setPlayer(nullptr); }

    // A container over a real store file, holding `stored` under "haptic_feedback" if given.
    std::unique_ptr<ProviderContainer> container(std::optional<PreferenceValue> stored)
    {
        auto store = PreferencesStore::open(m_dir.filePath(QStringLiteral("preferences.json")));
        EXPECT_TRUE(store);
        if (stored) {
            // The value is written through the store before the container is built, so the first
            // read of the provider sees it.
            EXPECT_TRUE(test::run(store->set(QStringLiteral("haptic_feedback"), *stored)));
        }
        return std::make_unique<ProviderContainer>(
            std::vector<Override>{sharedPreferencesProvider.overrideWithValue(*store)});
    }

    static void playAll(HapticService &service)
    {
        service.lightImpact();
        service.mediumImpact();
        service.heavyImpact();
    }

    std::vector<HapticImpact> played;
    // The directory belongs to the fixture, so each container() call in one test opens the same
    // preferences file.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(HapticServiceTest, PlaysOnlyWhileThePreferenceAllows)
{
    const std::vector<HapticImpact> all{HapticImpact::light, HapticImpact::medium, HapticImpact::heavy};
    struct Case {
        const char *what;
        std::optional<PreferenceValue> stored;
        bool on;
    } cases[] = {
        {"absent", std::nullopt, true},
        {"stored on", PreferenceValue(true), true},
        {"stored off", PreferenceValue(false), false},
        {"unreadable kind", PreferenceValue(QStringLiteral("false")), true},
    };
    // Rows share one file in this order; the absent row runs first, before anything is written,
    // and each later row overwrites the value. The string "false" is not a boolean and reads as
    // the default, on.
    for (const auto &c : cases) {
        played.clear();
        auto services = container(c.stored);
        const auto service = services->read(hapticServiceProvider);
        EXPECT_EQ(service->state(), c.on) << c.what;
        playAll(*service);
        EXPECT_EQ(played, c.on ? all : std::vector<HapticImpact>{}) << c.what;
    }
}

TEST_F(HapticServiceTest, FollowsThePreference)
{
    auto services = container(std::nullopt);
    std::vector<bool> states;
    // The listener gets each rebuilt service, so states gains one entry per change of the
    // preference.
    Subscription s = services->listen(hapticServiceProvider,
                                      [&](const auto &, const auto &next) { states.push_back(next->state()); });
    EXPECT_TRUE(services->read(hapticServiceProvider)->state());

    test::run(services->read(hapticFeedbackProvider)->update(false));
    // Processing events lets the update reach the provider before it is read again.
    QCoreApplication::processEvents();
    const auto service = services->read(hapticServiceProvider);
    EXPECT_FALSE(service->state());
    EXPECT_EQ(states, std::vector<bool>{false});
    service->heavyImpact();
    EXPECT_TRUE(played.empty());
}
