// The screen tour: the real root window and root view over a provider container, every route of
// both tables at 1280 x 720 and 400 x 720 and every dialog that opens today, in light and dark,
// written as <screen>-<light|dark>.png into WENDRAKE_SCREENS_DIR (a temporary folder otherwise).
// Fails on a missing picture and on any QML warning.
#include "core/db/db_provider.h"
#include "core/deep_link/app_links.h"
#include "core/directories/app_directories.h"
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
#include "features/profile/notifier/active_profile_notifier.h"
#include "live_core.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"
#include "support/engine_core_interface.h"
#include "support/test_app_info.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

void qml_register_types_Wendrake();

namespace wendrake {
namespace {

using test::run;

QStringList &qmlWarnings()
{
    static QStringList warnings;
    return warnings;
}

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool fromViews = message.contains(QStringLiteral(".qml")) || QByteArray(context.category ? context.category : "").startsWith("qml") ||
                           QByteArray(context.category ? context.category : "").startsWith("js");
    if (type >= QtWarningMsg && fromViews)
        qmlWarnings() << message;
    fprintf(stderr, "%s\n", qPrintable(message));
}

const char *kProfileId = "5a6b2c1d-0e9f-4a3b-8c7d-112233445566";

QCoro::Task<bool> fixtureProfile(RouteMatch match)
{
    co_return match.pathParameters.value(QStringLiteral("id")).toString() == QLatin1String(kProfileId);
}

class ScreenTour : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = qEnvironmentVariable("WENDRAKE_SCREENS_DIR");
        if (out.isEmpty())
            out = outDir.path();
        QDir().mkpath(out);
        // A home of its own: nothing of the tour lands in the user's folders.
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
        static const bool once = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            qml_register_types_Wendrake();
            return true;
        }();
        (void)once;
        previousHandler = qInstallMessageHandler(collectWarnings);

        rConfig().setValue(loadingConfig());
        auto opened = PreferencesStore::open(home.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        profiles = std::make_unique<StreamController<bool>>(StreamController<bool>::Options{.replay = true});
        links = std::make_unique<StreamController<QString>>();
        profiles->add(true);
        core = std::make_unique<test::LiveEngine>();
        const QDir dir(home.path());
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            // The proxies page reaches the HTTP client, which names the program.
            appInfoProvider.overrideWithValue(test::testAppInfo()),
            dbProvider.overrideWith([dbFile](Ref &) { return std::make_shared<Db>(dbFile); }),
            quorvelCoreServiceProvider.overrideWith([this](Ref &ref) {
                auto client = std::make_shared<CoreClient>(core->client());
                return std::make_shared<QuorvelCoreService>(ref.container(),
                                                            std::make_unique<test::EngineCoreInterface>(client));
            }),
            sharedPreferencesProvider.overrideWithValue(*store),
            hasAnyProfileProvider.overrideWith([this](Ref &) { return profiles->stream(); }),
            myAppLinksProvider.overrideWith([this](Ref &) { return links->stream(); }),
        });
        ASSERT_TRUE(run(container->read(quorvelCoreServiceProvider)->setup()));
        run(container->read(themePreferencesProvider)->changeThemeMode(AppThemeMode::light));
        ThemeController::instance()->setContainer(container.get());

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = NativeSplash::instance().preserve(engine);
        ASSERT_TRUE(window);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/qml/AppRoot.qml")));
        const QVariantMap properties{
            {QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())},
            {QStringLiteral("toasts"),
             QVariant::fromValue<QObject *>(container->read(inAppNotificationControllerProvider).get())}};
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, engine.rootContext())));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        NativeSplash::instance().cover(root.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // As the start-up sequence does after the first frame.
        rootNavKey().attach(window, &engine);
        router = container->read(routerNotifierProvider);
        router->setGuard(fixtureProfile);
        ASSERT_TRUE(test::waitUntil([&] { return rootNavKey().hasCurrentContext() && !router->loadingTable(); }));
        QTest::qWait(300); // the splash fades
    }

    void TearDown() override
    {
        rootNavKey().detach();
        root.reset();
        NativeSplash::instance().resetForTest();
        ThemeController::instance()->setContainer(nullptr);
        router.reset();
        container.reset();
        core.reset();
        rConfig().setValue(loadingConfig());
        qInstallMessageHandler(previousHandler);
    }

    void shoot(const QString &screen, const QString &theme)
    {
        QTest::qWait(350); // past transitions and the theme change
        const QImage image = window->grabWindow();
        const QString path = out + QLatin1Char('/') + screen + QLatin1Char('-') + theme + QStringLiteral(".png");
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        written << path;
    }

    void visitRoutes(const QString &theme, const QString &suffix)
    {
        const auto config = router->config();
        std::function<void(const RouteDef &, const QString &)> visit = [&](const RouteDef &def, const QString &parent) {
            QString path = parent + (def.path.startsWith(u'/') ? def.path : u'/' + def.path);
            path.replace(QStringLiteral(":orderId"), QStringLiteral("new"));
            path.replace(QStringLiteral(":ruleEnum"), QStringLiteral("domain"));
            path.replace(QStringLiteral(":id"), QLatin1String(kProfileId));
            router->go(path);
            QTest::qWait(50);
            EXPECT_EQ(router->routeName(), def.name) << path.toStdString();
            shoot(def.name + suffix, theme);
            for (const RouteDef &child : def.children)
                visit(child, path);
        };
        for (const BranchDef &branch : config->branches)
            visit(branch.root, QString());
    }

    template <typename T> void dialog(const QString &name, const QString &theme, QCoro::Task<T> task)
    {
        ASSERT_TRUE(test::waitUntil([] { return !rootNavKey().routes().isEmpty(); }, std::chrono::seconds(3)))
            << name.toStdString();
        shoot(name, theme);
        rootNavKey().routes().constLast()->dismiss();
        run(std::move(task));
        QTest::qWait(250);
    }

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
        qcore::AdminNeededProxy proxy;
        proxy.set_tag("tun-only");
        proxy.set_summary("needs the virtual adapter");
        dialog(QStringLiteral("dialog-administrator"), theme, dialogs->showProxyAdminBgService({proxy}));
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
    QStringList written;
};

TEST_F(ScreenTour, EveryScreenInBothThemes)
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString theme = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        run(container->read(themePreferencesProvider)->changeThemeMode(mode));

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
        ASSERT_TRUE(test::waitUntil([&] { return router->routeName() == "home"; }));

        visitRoutes(theme, QString());
        visitDialogs(theme);

        window->resize(400, 720);
        ASSERT_TRUE(test::waitUntil([&] { return router->branches().size() == 2; }));
        visitRoutes(theme, QStringLiteral("-mobile"));
        window->resize(1280, 720);
        ASSERT_TRUE(test::waitUntil([&] { return router->branches().size() == 5; }));
    }
    for (const QString &path : written)
        EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
    EXPECT_GE(written.size(), 2 * (1 + 17 + 5 + 13));
    EXPECT_TRUE(qmlWarnings().isEmpty()) << qmlWarnings().join(u'\n').toStdString();
}

} // namespace
} // namespace wendrake
