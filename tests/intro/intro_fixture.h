/*
 * Gives each intro test a fresh preferences file in a temporary directory and a dependency
 * container built lazily with test overrides. It also provides helpers that show QML in a real
 * window and drive it by mouse and keyboard. SetUp resets the process-wide routing config and
 * pending deep link, and installs a recording link launcher. Tests set `source` or `lookupTimeout`
 * before their first call to c(), which freezes those values into the container, and the region
 * lookup always targets the local SubscriptionServer. TearDown undoes the global changes, and
 * member order makes the container go before the server, store and directory it uses.
 */
#pragma once

// A container over a real preferences file with the real router, the intro's detection source
// and lookup pointed where the test says, and a log capture.

#include "../preferences/preferences_fixture.h"
#include "core/analytics/analytics_controller.h"
#include "core/deep_link/app_links.h"
#include "core/localization/locale_preferences.h"
#include "core/preferences/general_preferences.h"
#include "core/preferences/preferences_store.h"
#include "core/router/app_router.h"
#include "core/router/breakpoint.h"
#include "features/app/router/router_notifier.h"
#include "features/app/router/routing_config_notifier.h"
#include "features/intro/widget/intro_page_model.h"
#include "features/intro/widget/intro_selection.h"
#include "features/intro/widget/region_lookup.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "features/settings/data/option_endpoints.h"
#include "support/recording_launcher.h"
#include "support/subscription_server.h"
#include "support/test_support.h"

#include "core/router/dialog_route.h"
#include "core/router/root_nav_key.h"
#include "core/theme/theme_controller.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake::test {

using namespace std::chrono_literals;

// A source that fails, so that the lookup runs.
inline RegionSource failingSource()
{
    // offsetMinutes throws, so time-zone detection fails and the region lookup has to decide.
    return RegionSource{
        .offsetMinutes = []() -> int { throw std::runtime_error("no time zone"); },
        .zoneName = [] { return QString(); },
        .localeName = [] { return QString(); },
    };
}

class IntroFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The routing config and pending deep link are process-wide, so they are reset both here
        // and in TearDown.
        rConfig().setValue(loadingConfig());
        pendingDeepLink().clear();
        auto opened = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        // replay = true lets a subscriber that arrives after add(false) still receive that value.
        profiles = std::make_unique<StreamController<bool>>(StreamController<bool>::Options{.replay = true});
        links = std::make_unique<StreamController<QString>>();
        // Starts with no profile present.
        profiles->add(false);
        launcher = std::make_shared<RecordingLauncher>();
        UriUtils::setLauncher(launcher);
    }

    // Built on first use, so that a test can choose the source and the lookup first.
    ProviderContainer &c()
    {
        // Once the container is built, later changes to source or lookupTimeout have no effect;
        // resetting container makes the next call rebuild it.
        if (!container) {
            RegionLookupSettings lookup = defaultRegionLookupSettings();
            lookup.base = QUrl(server.url(QStringLiteral("/")));
            lookup.http.timeout = lookupTimeout;
            // Three 10 ms retries keep failing lookups quick.
            lookup.http.retryDelays = {10ms, 10ms, 10ms};
            std::vector<Override> overrides{
                sharedPreferencesProvider.overrideWithValue(*store),
                hasAnyProfileProvider.overrideWith([this](Ref &) { return profiles->stream(); }),
                myAppLinksProvider.overrideWith([this](Ref &) { return links->stream(); }),
                regionLookupSettingsProvider.overrideWithValue(lookup),
            };
            // Without this override the container's default detection is used, which reads the
            // host time zone.
            if (source)
                overrides.push_back(regionSourceProvider.overrideWithValue(*source));
            container = std::make_unique<ProviderContainer>(std::move(overrides));
        }
        return *container;
    }

    // A window on the root navigator, so that dialogs open; with `page`, that view in it.
    void openWindow(const char *page = nullptr)
    {
        test::useMaterialViews();
        ThemeController::instance()->setContainer(&c());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The window comes from inline QML with a made-up file URL as its base.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                          "ApplicationWindow { width: 900; height: 900; visible: true }",
                          QUrl(QStringLiteral("file:///test/IntroWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        // Waiting for exposure ensures later clicks and key events reach a mapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Attaching the root navigator to this window is what lets dialog routes open.
        rootNavKey().attach(window.get(), &engine);
        if (!page)
            return;
        QQmlComponent view(&engine, QUrl(QString::fromLatin1(page)));
        // The page receives the fixture's container as its initial `container` property.
        const QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(&c())}};
        item.reset(qobject_cast<QQuickItem *>(view.createWithInitialProperties(properties)));
        ASSERT_TRUE(item) << view.errorString().toStdString();
        // Parented into the window content and sized to it, so hit-testing covers the whole page.
        item->setParentItem(window->contentItem());
        item->setSize(window->contentItem()->size());
    }
    DialogRoute *topRoute() const
    {
        const auto routes = rootNavKey().routes();
        // The last route is the topmost open dialog; null when none is open.
        return routes.isEmpty() ? nullptr : routes.last();
    }
    QQuickItem *find(const QString &name) const
    {
        // Depth-first search in child order, where the first match wins; an invisible item is
        // skipped, but its children are still searched.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *at) -> QQuickItem * {
            if (at->objectName() == name && at->isVisible())
                return at;
            for (QQuickItem *child : at->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        // Starting above contentItem also reaches items placed outside it, such as dialogs; if
        // contentItem has no parent, the search starts at contentItem.
        QQuickItem *top = window->contentItem()->parentItem();
        return walk(top ? top : window->contentItem());
    }
    void click(QQuickItem *target)
    {
        // An ASSERT inside a void helper returns only from the helper, but a null target still
        // marks the test as failed.
        ASSERT_TRUE(target);
        // A short wait lets pending layout and transitions finish before the press.
        QTest::qWait(30);
        // Presses at the item's centre, mapped into scene coordinates; for example, a 100×40 item
        // is clicked at its local point (50, 20).
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    void TearDown() override
    {
        // The navigator is detached and the page item destroyed before its window, and the theme
        // controller lets go of the container before the container is reset.
        rootNavKey().detach();
        item.reset();
        window.reset();
        ThemeController::instance()->setContainer(nullptr);
        UriUtils::setLauncher(nullptr);
        container.reset();
        rConfig().setValue(loadingConfig());
        pendingDeepLink().clear();
    }

    static void settle()
    {
        // A fixed five rounds of event processing, used where a test checks that something did not
        // happen.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<IntroSelection> selection() { return c().read(introSelectionProvider); }
    // Waits until the page's automatic selection has run to its end.
    bool selectionDone(std::chrono::milliseconds limit = 10s)
    {
        // Both flags must hold: started alone can be true mid-run, and not-running alone is
        // already true before the run begins.
        return waitUntil([&] { return selection()->autoSelectionStarted && !selection()->autoSelectionRunning; }, limit);
    }
    Region region() { return c().read(ConfigOptions::region)->state(); }
    AppLocale locale() { return c().read(localePreferencesProvider)->state(); }

    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<StreamController<bool>> profiles;
    std::unique_ptr<StreamController<QString>> links;
    // Left unset, the container keeps its default detection source.
    std::optional<RegionSource> source;
    // Read into the lookup settings only when c() first builds the container.
    std::chrono::milliseconds lookupTimeout{2000};
    SubscriptionServer server;
    std::shared_ptr<RecordingLauncher> launcher;
    // Declared after server, store and launcher, so it is destroyed before them.
    std::unique_ptr<ProviderContainer> container;
    LogCapture logs;
    QQmlEngine engine;
    // window and item are declared after engine, so they are destroyed before it.
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> item;
};

// A source with the given values.
inline RegionSource fixedSource(int offset, QString zone, QString locale)
{
    // The values are captured by copy, so every call returns the same fixed answers.
    return RegionSource{
        .offsetMinutes = [offset] { return offset; },
        .zoneName = [zone] { return zone; },
        .localeName = [locale] { return locale; },
    };
}

} // namespace wendrake::test
