// The screen tour: the real root window and root view over a provider container, every route of
// both tables at 1280 x 720 and 400 x 720 and every dialog that opens today, in light and dark,
// written as <screen>-<light|dark>.png into WENDRAKE_SCREENS_DIR (a temporary folder otherwise).
// Fails on a missing picture and on any QML warning.
#include "core/http_client/http_client_provider.h"
#include "core/db/db_provider.h"
#include "core/deep_link/app_links.h"
#include "core/directories/app_directories.h"
#include "core/dialog/bottom_sheets_notifier.h"
#include "core/dialog/dialog_notifier.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/general_preferences.h"
#include "core/preferences/preferences_store.h"
#include "core/router/app_router.h"
#include "core/router/root_nav_key.h"
#include "core/splash/native_splash.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_preferences.h"
#include "features/app/router/router_notifier.h"
#include "features/app/router/routing_config_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/details/profile_details_page_model.h"
#include "features/app_update/data/app_update_repository.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "features/app_update/notifier/app_updater.h"
#include "features/home/widget/tovrel_button_model.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/widget/download_failure_logic.h"
#include "features/settings/data/config_options.h"
#include "../support/subscription_server.h"
#include "live_core.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"
#include "support/engine_core_interface.h"
#include "support/test_app_info.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::run;

// Function-local static list, created on first use and kept for the whole process; collectWarnings
// appends to it and both tests require it to be empty at their end.
QStringList &qmlWarnings()
{
    static QStringList warnings;
    return warnings;
}

// Message handler installed in SetUp. A message counts when its type compares at or above
// QtWarningMsg and it comes from the views, so the final checks see only view problems while other
// output stays visible.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category pointer may be null, so an empty string stands in before the prefix tests; a
    // message is from the views when its text mentions ".qml" or its category starts with "qml" or
    // "js".
    const bool fromViews = message.contains(QStringLiteral(".qml")) || QByteArray(context.category ? context.category : "").startsWith("qml") ||
                           QByteArray(context.category ? context.category : "").startsWith("js");
    if (type >= QtWarningMsg && fromViews)
        qmlWarnings() << message;
    // Each message, counted or not, is printed to standard error here; the previous handler is not
    // called while this one is installed.
    fprintf(stderr, "%s\n", qPrintable(message));
}

// Fixed profile id that visitRoutes puts into every ":id" route parameter and that fixtureProfile
// accepts.
const char *kProfileId = "5a6b2c1d-0e9f-4a3b-8c7d-112233445566";

// Router guard for the first test: it answers true only when the match's "id" path parameter
// equals kProfileId, so the routes visitRoutes opens with that id pass, and a match without an id
// parameter compares unequal.
QCoro::Task<bool> fixtureProfile(RouteMatch match)
{
    co_return match.pathParameters.value(QStringLiteral("id")).toString() == QLatin1String(kProfileId);
}

// Holds every release check until the tour lets it answer, so the page can be seen checking.
class GatedReleases final : public QObject, public AppUpdateRepository {
    Q_OBJECT
public:
    // Suspends until this object emits opened(), then always answers with a failure. If nothing
    // emits opened() the check never finishes, so visitUpdates emits it only after it has pictured
    // the checking state.
    QCoro::Task<LatestVersionResult> getLatestVersion(bool) override
    {
        co_await qCoro(this, &GatedReleases::opened);
        co_return std::unexpected(AppUpdateFailure::unexpected());
    }
signals:
    // Emitted by visitUpdates once the "about-checking" picture is taken.
    void opened();
};

// The updater's states set by the tour, for pictures of the dialog in each of them.
class ScriptedUpdater final : public AppUpdater {
public:
    using AppUpdater::AppUpdater;
    using AppUpdater::setState;
};

// Builds the release shown in the update dialogs. The short changelog has two markdown items; with
// longChangelog it gains a "Fixes" heading and 24 more items, 26 in all.
RemoteVersionEntity tourRelease(bool longChangelog)
{
    RemoteVersionEntity r;
    r.version = QStringLiteral("1.5.0");
    r.releaseTag = QStringLiteral("v1.5.0");
    r.url = QStringLiteral("https://example.org/releases/1.5.0");
    // A fixed UTC time keeps the published date the same in every picture, whatever the day of the
    // run.
    r.publishedAt = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    QString log = QStringLiteral("- **Faster start**: the window shows before the core is ready\n"
                                 "- Fixed the tray icon after a [theme change](https://example.org/notes)\n");
    if (longChangelog) {
        log += QStringLiteral("\n### Fixes\n");
        for (int i = 1; i <= 24; ++i)
            log += QStringLiteral("- Fix number %1 in a long list of small repairs\n").arg(i);
    }
    r.changelog = log;
    return r;
}

// Each test gets fresh temporary folders, core, container, QML engine and root view. root is
// declared after engine, so even without TearDown the view is destroyed before its engine.
class ScreenTour : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pictures go to WENDRAKE_SCREENS_DIR when it is set and non-empty, and otherwise to
        // outDir, which is deleted along with the fixture; mkpath creates the folder and any
        // missing parents.
        out = qEnvironmentVariable("WENDRAKE_SCREENS_DIR");
        if (out.isEmpty())
            out = outDir.path();
        // mkpath creates the chosen folder with any missing parents and does nothing when it
        // already exists.
        QDir().mkpath(out);
        // A home of its own: nothing of the tour lands in the user's folders.
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
        // Runs before any component is created, so every view made below uses it.
        test::useMaterialViews();
        // The returned handler is kept so TearDown can restore it.
        previousHandler = qInstallMessageHandler(collectWarnings);

        // TearDown sets the same value again, so each test starts and ends with it.
        rConfig().setValue(loadingConfig());
        // The preferences file lives in the temporary home, so settings written by one test do not
        // reach the next.
        auto opened = PreferencesStore::open(home.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        // The root view's start-up check is not due: only the tour's own check shows the ring.
        ASSERT_TRUE(run(store->set(QStringLiteral("last_update_check"), QDateTime::currentMSecsSinceEpoch())));
        // Replay is on and true is added before the container exists, so the hasAnyProfile
        // override hands out a stream that already holds a value.
        profiles = std::make_unique<StreamController<bool>>(StreamController<bool>::Options{.replay = true});
        links = std::make_unique<StreamController<QString>>();
        profiles->add(true);
        // The live engine must exist before the container, because the core-service override reads
        // core->client() when the provider is built.
        core = std::make_unique<test::LiveEngine>();
        const QDir dir(home.path());
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        // Directories, database, core, preferences, streams, HTTP client, release source and
        // updater all point at the fixture's own objects, so the views run against the temporary
        // home and the gated release source.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            // The proxies page reaches the HTTP client, which names the program.
            appInfoProvider.overrideWithValue(test::testAppInfo()),
            dbProvider.overrideWith([dbFile](Ref &) { return std::make_shared<Db>(dbFile); }),
            quorvelCoreServiceProvider.overrideWith([this](Ref &ref) {
                // Runs each time the provider is built; the service wraps a client copied from the
                // live engine's client.
                auto client = std::make_shared<CoreClient>(core->client());
                return std::make_shared<QuorvelCoreService>(ref.container(),
                                                            std::make_unique<test::EngineCoreInterface>(client));
            }),
            sharedPreferencesProvider.overrideWithValue(*store),
            hasAnyProfileProvider.overrideWith([this](Ref &) { return profiles->stream(); }),
            myAppLinksProvider.overrideWith([this](Ref &) { return links->stream(); }),
            // The notice before connecting is pictured although no option is experimental yet.
            ConfigOptions::hasExperimentalFeatures.overrideWithValue(true),
            // The tour has no version resource to name the client by.
            httpClientProvider.overrideWith(
                [](Ref &) { return std::make_shared<AppHttpClient>(QStringLiteral("WendrakeTour/1"), HttpClientSettings{}); }),
            appInfoProvider.overrideWithValue(test::testAppInfo()),
            appUpdateRepositoryProvider.overrideWith(
                [this](Ref &) -> std::shared_ptr<AppUpdateRepository> { return releases; }),
            appUpdaterProvider.overrideWith([](Ref &ref) -> std::shared_ptr<AppUpdater> {
                // Building a ScriptedUpdater here is what lets visitUpdates static_pointer_cast
                // the provider's value back and call setState.
                return makeNotifier<ScriptedUpdater>(&ref.container());
            }),
        });
        // The core service must finish setup before any view reads it; a failure stops the test.
        ASSERT_TRUE(run(container->read(quorvelCoreServiceProvider)->setup()));
        // Every test starts in the light theme, whatever an earlier run stored.
        run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::light));
        // The controller holds a raw pointer to the container, so TearDown clears it before the
        // container is reset.
        ThemeController::instance()->setContainer(container.get());

        // Lets the engine resolve imports from the compiled-in resource tree.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The splash provides the window that all later pictures are grabbed from.
        window = NativeSplash::instance().preserve(engine);
        ASSERT_TRUE(window);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/qml/AppRoot.qml")));
        const QVariantMap properties{
            {QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())},
            {QStringLiteral("toasts"),
             QVariant::fromValue<QObject *>(container->read(inAppNotificationControllerProvider).get())}};
        // The root view receives the container and the in-app notification controller as initial
        // properties, so they are set before its bindings first run.
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, engine.rootContext())));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The splash covers the new root view, and the first test's picture of the intro runs
        // after the 300 ms wait in SetUp for the splash to fade.
        NativeSplash::instance().cover(root.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // As the start-up sequence does after the first frame.
        rootNavKey().attach(window, &engine);
        // The router is held so each test can steer and read routes directly.
        router = container->read(routerNotifierProvider);
        // Set before any navigation, so the first visit to a route with an id already goes through
        // fixtureProfile.
        router->setGuard(fixtureProfile);
        // Navigation is usable only once the nav key has a current context and the router has
        // finished loading its table.
        ASSERT_TRUE(test::waitUntil([&] { return rootNavKey().hasCurrentContext() && !router->loadingTable(); }));
        QTest::qWait(300); // the splash fades
    }

    void TearDown() override
    {
        // The order is deliberate: the nav key lets go of the window and engine first, then the
        // root view and splash go, the theme controller drops its pointer, and only then are the
        // router, container and core released, so nothing is left pointing into freed objects.
        rootNavKey().detach();
        root.reset();
        NativeSplash::instance().resetForTest();
        ThemeController::instance()->setContainer(nullptr);
        router.reset();
        container.reset();
        core.reset();
        // Restores the value SetUp gave it, and the message handler goes back to the one saved in
        // SetUp.
        rConfig().setValue(loadingConfig());
        qInstallMessageHandler(previousHandler);
    }

    // Grabs the window and saves it as "<out>/<screen>-<theme>.png"; for example screen
    // "home-mobile" and theme "dark" give "home-mobile-dark.png" in the output folder.
    void shoot(const QString &screen, const QString &theme)
    {
        QTest::qWait(350); // past transitions and the theme change
        const QImage image = window->grabWindow();
        const QString path = out + QLatin1Char('/') + screen + QLatin1Char('-') + theme + QStringLiteral(".png");
        // ASSERT leaves only shoot, so a null grab is not recorded in written; a save that fails
        // is still recorded, and the size check at the end of the first test catches it.
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        written << path;
    }

    // Visits every route of every branch in the router's current table, depth first, and pictures
    // each one under its route name plus suffix.
    void visitRoutes(const QString &theme, const QString &suffix)
    {
        const auto config = router->config();
        // std::function lets the lambda call itself for the children.
        std::function<void(const RouteDef &, const QString &)> visit = [&](const RouteDef &def, const QString &parent) {
            // A relative path is joined to its parent with a slash, and an absolute one is
            // appended as it stands; for example "details" under "/profiles" gives
            // "/profiles/details".
            QString path = parent + (def.path.startsWith(u'/') ? def.path : u'/' + def.path);
            // Route parameters are filled with fixed values so every route resolves; ":id" becomes
            // kProfileId, which fixtureProfile accepts.
            path.replace(QStringLiteral(":orderId"), QStringLiteral("new"));
            path.replace(QStringLiteral(":ruleEnum"), QStringLiteral("domain"));
            path.replace(QStringLiteral(":id"), QLatin1String(kProfileId));
            router->go(path);
            QTest::qWait(50);
            // The route name must equal the definition's name, so a guard refusal or a redirect
            // shows up as a failure that names the path.
            EXPECT_EQ(router->routeName(), def.name) << path.toStdString();
            shoot(def.name + suffix, theme);
            // Children are visited with the substituted path as their parent, so their parameters
            // are filled as well.
            for (const RouteDef &child : def.children)
                visit(child, path);
        };
        for (const BranchDef &branch : config->branches)
            visit(branch.root, QString());
    }

    // The show call has already been made by the caller. This waits up to three seconds for a
    // route to appear on the root nav stack, pictures it, dismisses the topmost route, and then
    // runs the task to completion so the show coroutine ends before the next dialog opens.
    template <typename T> void dialog(const QString &name, const QString &theme, QCoro::Task<T> task)
    {
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }, std::chrono::seconds(3)))
            << name.toStdString();
        shoot(name, theme);
        rootNavKey().routes().constLast()->dismiss();
        run(std::move(task));
        // Gives the closing dialog time to leave the screen before the next picture.
        QTest::qWait(250);
    }

    // Opens each dialog the notifier offers, in turn, with fixed sample text, then continues with
    // the update pictures.
    void visitDialogs(const QString &theme)
    {
        auto dialogs = container->read(dialogNotifierProvider);
        dialog(QStringLiteral("dialog-setting-text"), theme,
               dialogs->showSettingText(QStringLiteral("Connection test URL"), {}, QStringLiteral("http://cp.example")));
        dialog(QStringLiteral("dialog-alert"), theme,
               dialogs->showCustomAlertFromErr(PresentationPair{QStringLiteral("Connection failed"),
                                                                QStringLiteral("The core did not answer in time.")}));
        dialog(QStringLiteral("dialog-consent"), theme, dialogs->showWarpLicense());
        dialog(QStringLiteral("dialog-local-proxy"), theme, dialogs->showLocalProxy());
        // A single proxy that needs administrator rights fills the list the dialog shows.
        qcore::AdminNeededProxy proxy;
        proxy.set_tag("tun-only");
        proxy.set_summary("needs the virtual adapter");
        dialog(QStringLiteral("dialog-administrator"), theme, dialogs->showProxyAdminBgService({proxy}));
        dialog(QStringLiteral("dialog-confirmation"), theme,
               dialogs->showConfirmation(QStringLiteral("Delete profile?"),
                                         QStringLiteral("The profile and its settings are removed from this device."),
                                         QStringLiteral("delete"), QStringLiteral("Delete")));
        dialog(QStringLiteral("dialog-no-active-profile"), theme, dialogs->showNoActiveProfile());
        dialog(QStringLiteral("dialog-experimental-notice"), theme, dialogs->showExperimentalFeatureNotice());
        dialog(QStringLiteral("dialog-sort-profiles"), theme, dialogs->showSortProfiles());
        dialog(QStringLiteral("dialog-window-closing"), theme, dialogs->showWindowClosing());
        dialog(QStringLiteral("dialog-actions-at-closing"), theme, dialogs->showActionAtClosing(ActionsAtClosing::ask));
        dialog(QStringLiteral("dialog-free-profile-consent"), theme,
               dialogs->showFreeProfileConsent(
                   QStringLiteral("**Free profiles** are run by volunteers.\n\nBy continuing you accept "
                                  "[their terms] (https://free.example/terms) and understand that traffic may be "
                                  "logged by the operator."),
                   QStringLiteral("Free profile terms")));
        dialog(QStringLiteral("dialog-deep-search"), theme, dialogs->showDeepSearch(QStringLiteral("Frankfurt 3")));
        visitUpdates(theme);
    }

    // Pictures the about page while a release check is held at GatedReleases' gate, then the
    // new-version dialog with a short and a long changelog and in each updater state.
    void visitUpdates(const QString &theme)
    {
        router->go(QStringLiteral("/about"));
        QTest::qWait(50);
        auto checks = container->read(appUpdateNotifierProvider);
        // The check starts here and stays suspended at the gate, so the page shows its checking
        // state in the picture below.
        auto checking = checks->check();
        shoot(QStringLiteral("about-checking"), theme);
        emit releases->opened();
        // Opening the gate lets the check finish with the failure GatedReleases returns.
        run(std::move(checking));
        // Closes the in-app notification so it stays out of the dialog pictures that follow.
        container->read(inAppNotificationControllerProvider)->close();

        auto dialogs = container->read(dialogNotifierProvider);
        // The cast relies on the appUpdaterProvider override, which always builds a
        // ScriptedUpdater.
        auto updater = std::static_pointer_cast<ScriptedUpdater>(container->read(appUpdaterProvider));
        const QVariant release = QVariant::fromValue(tourRelease(false));
        const QVariant longRelease = QVariant::fromValue(tourRelease(true));
        const QString current = QStringLiteral("1.4.0");
        dialog(QStringLiteral("dialog-new-version"), theme, dialogs->showNewVersion(true, current, release));
        dialog(QStringLiteral("dialog-new-version-long"), theme, dialogs->showNewVersion(false, current, longRelease));
        const std::pair<const char *, AppUpdaterState> states[] = {
            {"dialog-new-version-downloading", AppUpdaterState::downloading(0.456)},
            {"dialog-new-version-downloading-unknown", AppUpdaterState::downloading()},
            {"dialog-new-version-installing", AppUpdaterState::installing()},
            {"dialog-new-version-failed",
             AppUpdaterState::failed(Error(QStringLiteral("Wendrake-Windows-Setup-x64.exe: SHA-256 verification failed; "
                                                          "the update was not installed.")))},
        };
        // Each state is set before the dialog opens, so the dialog appears already in that state.
        for (const auto &[name, state] : states) {
            updater->setState(state);
            dialog(QString::fromLatin1(name), theme, dialogs->showNewVersion(false, current, release));
        }
        // Going back to idle means the next theme's pass, and later dialogs, start from a quiet
        // updater.
        updater->setState(AppUpdaterState::idle());
    }

    // Depth-first search for the first visible item with the given objectName. It starts from the
    // content item's parent when there is one, so items placed outside the content item are found
    // too.
    QQuickItem *shown(const QString &name) const
    {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == name && item->isVisible())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        QQuickItem *top = window->contentItem()->parentItem();
        return walk(top ? top : window->contentItem());
    }
    // Waits up to three seconds for the named item to be visible, then clicks its centre. An
    // ASSERT failure here leaves only tap, so the caller carries on.
    void tap(const QString &name)
    {
        QQuickItem *item = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (item = shown(name)) != nullptr; }, std::chrono::seconds(3)))
            << name.toStdString();
        QTest::qWait(50);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // The connect button in each of its looks, on the home route's own page.
    void visitButton(const QString &theme)
    {
        // Creates a separate HomePage outside the router and lays it over the whole window, so
        // each button look is pictured without going through a real connection.
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/home/widget/HomePage.qml")));
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        page->setParentItem(window->contentItem());
        page->setSize(window->contentItem()->size());
        // The high z keeps the page above the root view's own content while it is shown.
        page->setZ(1000);
        // The page must expose its button model under this objectName; the states are pushed into
        // that model directly.
        auto *model = page->findChild<TovrelButtonModel *>(QStringLiteral("homeButtonModel"));
        ASSERT_TRUE(model);
        using State = ConnectionState;
        const ConnectionFailure failure = ConnectionFailure::unexpected(Error(QStringLiteral("the core stopped")));
        const std::pair<const char *, State> looks[] = {
            {"disconnected", State::data(ConnectionStatus::disconnected())},
            {"connecting", State::data(ConnectionStatus::connecting())},
            {"connected", State::data(ConnectionStatus::connected())},
            {"noProxies", State::data(ConnectionStatus::noAvailableProxies())},
            {"failed", State::data(ConnectionStatus::disconnected(failure))},
        };
        for (const auto &[name, state] : looks) {
            model->setState(state);
            // Each look waits 650 ms so the picture is taken after the change has settled.
            QTest::qWait(650); // the emblem and the page's glow settle
            shoot(QStringLiteral("button-") + QString::fromLatin1(name), theme);
        }
    }

    // The add sheet's pages and the download-failure dialog.
    void visitAddProfile(const QString &theme)
    {
        // Opens the add-profile sheet, pictures its options, switches to manual entry and submits
        // it empty to picture its errors, then closes the sheet and pictures the download-failure
        // dialog in four forms.
        auto sheets = container->read(bottomSheetsNotifierProvider);
        auto opened = sheets->showAddProfile(std::nullopt, false);
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }, std::chrono::seconds(3)));
        shoot(QStringLiteral("sheet-options"), theme);
        tap(QStringLiteral("add_manually_button"));
        tap(QStringLiteral("addProfileManualAdd"));
        shoot(QStringLiteral("sheet-manual-errors"), theme);
        tap(QStringLiteral("addProfileManualClose"));
        QTest::qWait(100);
        // The sheet's route is still on the nav stack after the manual page closes; dismissing it
        // lets the opened task finish.
        rootNavKey().routes().constLast()->dismiss();
        run(std::move(opened));
        QTest::qWait(250);

        auto dialogs = container->read(dialogNotifierProvider);
        // Builds a download failure and turns it into the dialog's properties. The as<> call is
        // dereferenced directly, which is sound here because download() has just built the
        // Download alternative.
        const auto failureOf = [](DownloadProblem problem, std::optional<int> status, QString detail) {
            return downloadFailureProperties(*ProfileFailure::download(problem, status, std::move(detail)).as<ProfileFailure::Download>());
        };
        const QString caption = QStringLiteral("Failed to add profile");
        dialog(QStringLiteral("dialog-download-notFound"), theme,
               dialogs->showDownloadFailure(failureOf(DownloadProblem::notFound, 404, {}), caption));
        dialog(QStringLiteral("dialog-download-noInternet"), theme,
               dialogs->showDownloadFailure(failureOf(DownloadProblem::noInternet, std::nullopt, {}), caption));
        dialog(QStringLiteral("dialog-download-unknown"), theme,
               dialogs->showDownloadFailure(failureOf(DownloadProblem::unknown, std::nullopt, {}), caption));
        // The dns failure with a detail message is opened first so the details toggle can be
        // tapped before the picture is taken.
        auto withDetails = dialogs->showDownloadFailure(
            failureOf(DownloadProblem::dns, std::nullopt, QStringLiteral("Host sub.example.invalid not found")), caption);
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }, std::chrono::seconds(3)));
        tap(QStringLiteral("downloadFailureDetailsToggle"));
        dialog(QStringLiteral("dialog-download-details"), theme, std::move(withDetails));
    }

    QTemporaryDir outDir;
    QTemporaryDir home;
    QString out;
    QtMessageHandler previousHandler = nullptr;
    std::unique_ptr<test::LiveEngine> core;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<StreamController<bool>> profiles;
    std::unique_ptr<StreamController<QString>> links;
    std::unique_ptr<ProviderContainer> container;
    QQmlEngine engine;
    QQuickWindow *window = nullptr;
    std::unique_ptr<QQuickItem> root;
    std::shared_ptr<AppRouter> router;
    // Created with the fixture, before SetUp, so the release-source override always hands back
    // this same object, the one visitUpdates emits opened() on.
    std::shared_ptr<GatedReleases> releases = std::make_shared<GatedReleases>();
    // Every picture path recorded by shoot, checked for size at the end of the first test.
    QStringList written;
};

// For each theme: the intro, every route at 1280 x 720, all dialogs, the add sheet and the button
// looks, then every route again at 400 x 720 with a "-mobile" suffix.
TEST_F(ScreenTour, EveryScreenInBothThemes)
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));

        // With the intro marked not completed, going to /home must land on the intro route.
        run(container->read(Preferences::introCompleted)->update(false));
        window->resize(1280, 720);
        QTest::qWait(100);
        router->go(QStringLiteral("/home"));
        QTest::qWait(50);
        EXPECT_EQ(router->routeName(), "intro");
        shoot(QStringLiteral("intro"), theme);
        // The intro's own button completes the first run.
        auto *start = root->findChild<QQuickItem *>(QStringLiteral("introStart"));
        ASSERT_TRUE(start);
        const QPointF centre = start->mapToScene(QPointF(start->width() / 2, start->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        // Completing the intro must lead to the home route before the route tour begins.
        ASSERT_TRUE(test::waitUntil([&] { return router->routeName() == "home"; }));

        visitRoutes(theme, QString());
        visitDialogs(theme);
        visitAddProfile(theme);
        visitButton(theme);

        // At 400 px the router switches to its narrow table, whose branch count the test waits for
        // before visiting again.
        window->resize(400, 720);
        ASSERT_TRUE(test::waitUntil([&] { return router->branches().size() == 2; }));
        visitRoutes(theme, QStringLiteral("-mobile"));
        // Going back to 1280 px and waiting for the wide table's five branches means the next
        // theme starts from the same layout.
        window->resize(1280, 720);
        ASSERT_TRUE(test::waitUntil([&] { return router->branches().size() == 5; }));
    }
    // A zero-size file means a picture was recorded but not written properly.
    for (const QString &path : written)
        EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
    // A lower bound over both themes: 2 × (1 + 17 + 5 + 13) = 72 pictures at least.
    EXPECT_GE(written.size(), 2 * (1 + 17 + 5 + 13));
    EXPECT_TRUE(qmlWarnings().isEmpty()) << qmlWarnings().join(u'\n').toStdString();
}

// The profile details page: a remote profile with its figures, a local one, the editor's tree with
// search results, a row's menu, a drop-down, the text view valid and broken, a plain-text file.
TEST_F(ScreenTour, ProfileDetailsInBothThemes)
{
    // Profile ids here are made by the repository and do not match kProfileId, so the guard is
    // replaced with one that lets every route through.
    router->setGuard([](RouteMatch) -> QCoro::Task<bool> { co_return true; });
    // With the intro completed, /profiles opens directly rather than redirecting to the intro.
    run(container->read(Preferences::introCompleted)->update(true));
    test::SubscriptionServer server;
    QByteArray links;
    for (int i = 0; i < 6; ++i)
        links += "vless://00000000-0000-4000-8000-00000000000" + QByteArray::number(i) + "@10.0.0." +
                 QByteArray::number(i + 1) + ":443?security=tls&sni=a.example#de-" + QByteArray::number(i) + "\n";
    // The local server answers /sub with status 200, two headers the profile reads its figures
    // from, and the six links as the body.
    server.answers[QStringLiteral("/sub")] = test::Answer{
        200,
        {{"subscription-userinfo", "upload=1073741824; download=5368709120; total=107374182400; expire=1893456000"},
         {"profile-update-interval", "12"}},
        links};
    // Waits for the repository provider's future; the test stops with the error message when it
    // fails.
    const auto handle = run(container->future(profileRepositoryProvider));
    ASSERT_TRUE(handle) << handle.error().message.toStdString();
    const auto repository = handle->repository;
    const auto token = CancelToken::create();
    // Retry handler left in its default form for the download below.
    const OnRetry noRetry;
    UserOverride named;
    named.name = QStringLiteral("Work subscription");
    // The name in the override replaces the one the subscription would give, so the remote page
    // shows "Work subscription".
    const auto added = run(repository->upsertRemote(server.url(QStringLiteral("/sub")), named, token, true, noRetry));
    ASSERT_TRUE(added) << added.error().toString().toStdString();
    const auto local = run(repository->addLocal(QString::fromUtf8(links), std::nullopt));
    ASSERT_TRUE(local);
    // A second local profile from the same links; its config file is overwritten below.
    const auto plain = run(repository->addLocal(QString::fromUtf8(links), std::nullopt));
    ASSERT_TRUE(plain);
    {
        // Replacing the stored config file with plain notes gives a profile whose page shows a
        // non-JSON file.
        QFile file(QDir(home.path()).filePath(QStringLiteral("configs/%1.json").arg(*plain)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("# notes kept as they are\nnot a configuration yet\n");
    }
    QString remoteId;
    {
        // Only the first value of the stream is kept; the subscription ends with this block, and
        // the remote profile's id is taken from that first list.
        auto stream = repository->watchAll();
        std::optional<ProfileResult<ProfileList>> first;
        StreamSubscription s = stream.listen([&](ProfileResult<ProfileList> v) {
            if (!first)
                first = std::move(v);
        });
        ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
        for (const auto &p : (*first)->profiles)
            if (p.asRemote())
                remoteId = p.id();
    }
    ASSERT_FALSE(remoteId.isEmpty());

    // Navigates to the details route for an id and waits for the visible details page whose model
    // has that id. The page is ready when its status is "data", its config is no longer loading,
    // and, for JSON configs, the editor has loaded.
    const auto openPage = [&](const QString &id) -> ProfileDetailsPageModel * {
        router->go(QStringLiteral("/profiles/profile-details/") + id);
        ProfileDetailsPageModel *model = nullptr;
        // The result of waitUntil is not checked here; a missing model is reported right after,
        // with the current location and route name.
        test::waitUntil([&] {
            std::vector<QQuickItem *> pages;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (item->objectName() == u"page_profileDetails")
                    pages.push_back(item);
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            walk(window->contentItem());
            for (auto *item : pages)
                if (item->isVisible())
                    if (auto *m = qvariant_cast<ProfileDetailsPageModel *>(item->property("model"));
                        m && m->profileId() == id)
                        model = m;
            // A plain-text config skips the editor check, so non-JSON profiles count as ready once
            // their status is "data".
            return model && model->status() == u"data" && model->configStatus() != u"loading" &&
                   (model->configStatus() != u"json" || model->editor()->loaded());
        });
        if (!model)
            ADD_FAILURE() << "at " << router->location().toStdString() << " " << router->routeName().toStdString();
        else
            EXPECT_EQ(model->status(), "data") << model->errorText().toStdString() << " " << model->configStatus().toStdString();
        return model;
    };
    // Unlike shown(), the search starts at the content item itself; the first visible item with
    // the name wins.
    const std::function<QQuickItem *(const QString &)> findItem = [&](const QString &name) -> QQuickItem * {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == name && item->isVisible())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        return walk(window->contentItem());
    };
    // ASSERT leaves only this lambda, so a missing target fails the test without stopping the
    // current pass.
    const auto click = [&](QQuickItem *target) {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    };
    // Both themes go through the same steps, starting from /profiles so each details page is
    // entered by navigation.
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));
        router->go(QStringLiteral("/profiles"));
        QTest::qWait(100);

        ProfileDetailsPageModel *model = openPage(remoteId);
        ASSERT_TRUE(model);
        shoot(QStringLiteral("profile-details-remote"), theme);
        JsonEditorModel *editor = model->editor();
        // Firing the timers makes the search and scroll run at once rather than after their delay,
        // and settle waits until the editor has finished.
        editor->search(QStringLiteral("tag"));
        editor->fireSearchTimer();
        run(editor->settle());
        editor->fireScrollTimer();
        shoot(QStringLiteral("profile-details-search"), theme);
        // Clearing the search and collapsing everything leaves a known tree: only the first row is
        // expanded, so "jsonRow_1" is its first child.
        editor->search(QString());
        editor->fireSearchTimer();
        run(editor->settle());
        editor->collapseAll();
        editor->toggle(0);
        QTest::qWait(100);
        QQuickItem *listRow = findItem(QStringLiteral("jsonRow_1"));
        ASSERT_TRUE(listRow);
        QQuickItem *menuButton = nullptr;
        // When several children carry the name, the last one found is clicked.
        for (QQuickItem *child : listRow->findChildren<QQuickItem *>())
            if (child->objectName() == u"rowMenuButton")
                menuButton = child;
        click(menuButton);
        shoot(QStringLiteral("profile-details-menu"), theme);
        // Escape closes the menu before the next picture.
        QTest::keyClick(window, Qt::Key_Escape);
        // Expanding the outbounds list and then its first entry brings a row with a choice value
        // into view.
        editor->toggle(editor->rowOf(QStringLiteral("[config, outbounds]")));
        editor->toggle(editor->rowOf(QStringLiteral("[config, outbounds, 0]")));
        QTest::qWait(100);
        QQuickItem *choice = findItem(QStringLiteral("rowChoice"));
        ASSERT_TRUE(choice);
        // The drop-down is made, open, by a click on the value.
        click(choice);
        QTest::qWait(100);
        ASSERT_TRUE(findItem(QStringLiteral("rowChoiceBox")));
        shoot(QStringLiteral("profile-details-dropdown"), theme);
        QTest::keyClick(window, Qt::Key_Escape);
        // Switches to the text view, and settle waits until the text is in place before the
        // picture.
        editor->setEditor(QStringLiteral("text"));
        run(editor->settle());
        shoot(QStringLiteral("profile-details-text"), theme);
        // An extra closing brace makes the text invalid; firing the change timer applies it at
        // once, so the page shows its error.
        editor->editText(editor->text() + QStringLiteral("\n}"));
        editor->fireChangeTimer();
        run(editor->settle());
        shoot(QStringLiteral("profile-details-text-error"), theme);

        // The local profile's page and then the plain-text one are opened and pictured in the same
        // theme.
        ASSERT_TRUE(openPage(*local));
        shoot(QStringLiteral("profile-details-local"), theme);
        ASSERT_TRUE(openPage(*plain));
        shoot(QStringLiteral("profile-details-plain"), theme);
    }
    // Covers both themes' steps; any view warning during this test fails it here.
    EXPECT_TRUE(qmlWarnings().isEmpty()) << qmlWarnings().join(u'\n').toStdString();
}

} // namespace
} // namespace wendrake

#include "screen_tour_test.moc"
