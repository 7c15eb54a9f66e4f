/*
 * Shared fixture for the router tests. SetUp resets the process-wide routing config to the loading
 * table and clears the pending deep link and the router's exit hooks. It then opens a fresh
 * preferences file in a temporary directory, overrides the profile flag, link stream and import
 * handler with streams and a list that the test controls, and reads the router from the container.
 * TearDown releases the router before the container and resets the same global state. Each helper
 * pushes a value into a preference, the breakpoint or a stream and then calls settle, so a test
 * reads the router only after its deferred work has run.
 */
#pragma once

#include "core/deep_link/app_links.h"
#include "core/preferences/general_preferences.h"
#include "core/preferences/preferences_store.h"
#include "core/provider/provider.h"
#include "core/router/app_router.h"
#include "core/router/breakpoint.h"
#include "features/app/router/router_notifier.h"
#include "features/app/router/routing_config_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace wendrake::test {

// A container over a real preferences file, a profile flag the test sets, and a recorder of the
// add-profile requests; the router is the real one.
class RouterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The routing config, pending link and exit hooks outlive any one fixture, so they are
        // reset here and again in TearDown, which keeps one test's values out of the next.
        rConfig().setValue(loadingConfig());
        pendingDeepLink().clear();
        AppRouter::clearExitHooks();
        auto store = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(store);
        // The profile stream replays its last value, so a listener that subscribes after
        // hasProfiles still receives it.
        profiles = std::make_unique<StreamController<bool>>(StreamController<bool>::Options{.replay = true});
        links = std::make_unique<StreamController<QString>>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(*store),
            hasAnyProfileProvider.overrideWith([this](Ref &) { return profiles->stream(); }),
            myAppLinksProvider.overrideWith([this](Ref &) { return links->stream(); }),
            importLinkHandlerProvider.overrideWithValue([this](const QString &url) { imports << url; }),
        });
        // Reading routerNotifierProvider builds the router here, so it starts on the loading table
        // set above, before any breakpoint or intro value.
        router = container->read(routerNotifierProvider);
    }

    void TearDown() override
    {
        // The router goes before the container that built it.
        router.reset();
        container.reset();
        rConfig().setValue(loadingConfig());
        pendingDeepLink().clear();
        AppRouter::clearExitHooks();
    }

    // A few turns of the event loop: rebuilt providers, deferred work.
    static void settle()
    {
        // A fixed five passes with no sleep: work queued within a few turns runs, but nothing that
        // waits on a timer is covered.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void setIntroCompleted(bool done)
    {
        // The update is awaited through run; settle then lets the router react to the changed
        // preference.
        run(container->read(Preferences::introCompleted)->update(done));
        settle();
    }

    void report(Breakpoints breakpoint)
    {
        container->read(activeBreakpointNotifierProvider)->update(breakpoint);
        settle();
    }

    void hasProfiles(bool any)
    {
        profiles->add(any);
        settle();
    }

    // The first run done, on a desktop-wide window.
    void readyOnDesktop()
    {
        setIntroCompleted(true);
        report(Breakpoints::desktop);
    }

    // A link arriving on the link stream.
    void arrive(const QString &link)
    {
        links->add(link);
        settle();
    }

    QStringList pageNames() const
    {
        QStringList names;
        // currentPages lists each page as a variant map; only its name entry is kept, in the order
        // the router gives.
        for (const QVariant &page : router->currentPages())
            names << page.toMap().value(QStringLiteral("name")).toString();
        return names;
    }

    QTemporaryDir dir;
    std::unique_ptr<StreamController<bool>> profiles;
    std::unique_ptr<StreamController<QString>> links;
    std::unique_ptr<ProviderContainer> container;
    // Held as a shared pointer next to the container's own copy, which is why TearDown resets it
    // first.
    std::shared_ptr<AppRouter> router;
    // Every URL handed to the import handler, in call order; the redirect tests compare it with
    // one link or count it.
    QStringList imports;
};

} // namespace wendrake::test
