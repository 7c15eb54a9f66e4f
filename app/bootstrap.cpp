/*
 * Drives application start-up. wendrakeMain creates a single Bootstrap, records it as the process
 * instance and launches its coroutine detached. lazyBootstrap runs the step sequence; if a step
 * throws StartupStepError, it puts a failure screen into the window and then rethrows. run keeps
 * the splash up, sets up logging and one provider container, then awaits each named step through
 * init or safeInit in a fixed order, so later steps can rely on earlier ones: askToWipe, for
 * instance, needs the translations that the "translations" step loaded before "database".
 * buildRoot then creates the QML root beneath the splash and attaches navigation after the first
 * frame.
 */
#include "bootstrap.h"

#include "core/ambient/ambient_loop_runner.h"
#include "core/analytics/analytics_controller.h"
#include "core/app_info/app_info.h"
#include "core/crash/app_crash_store.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/db/db_prompt_controller.h"
#include "core/db/db_recovery.h"
#include "core/deep_link/app_links.h"
#include "core/directories/app_directories.h"
#include "core/localization/locale_preferences.h"
#include "core/logger/log_ring.h"
#include "core/logger/log_setup.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/general_preferences.h"
#include "core/preferences/preferences_migration.h"
#include "core/preferences/preferences_store.h"
#include "core/router/root_nav_key.h"
#include "core/splash/native_splash.h"
#include "features/auto_start/notifier/auto_start_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/settings/chain/chain_profile_notifier.h"
#include "features/tray/notifier/system_tray_notifier.h"
#include "features/window/notifier/window_notifier.h"
#include "quorvelcore/facade/quorvel_core_service.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <QQmlComponent>
#include <QQuickStyle>
#include <QTimer>

namespace wendrake {

// The what() text joins both parts, so step "database" with message "disk full" reads "[database]
// disk full". The parts are also kept apart so that init can re-wrap a nested error under its own
// step name while keeping its message and stack trace.
StartupStepError::StartupStepError(QString step, QString message, std::optional<QString> stackTrace)
    : std::runtime_error(QStringLiteral("[%1] %2").arg(step, message).toStdString()), m_step(std::move(step)),
      m_message(std::move(message)), m_stackTrace(std::move(stackTrace))
{
}

namespace {

// A step without a value of its own.
struct StepDone {
};

// Awaits the provider's future and unwraps it. A container destroyed before the call and an error
// result both become std::runtime_error, which init reports as a StartupStepError under its step's
// name.
template <typename T, typename P> QCoro::Task<T> futureOf(QPointer<ProviderContainer> container, const P *provider)
{
    if (!container)
        throw std::runtime_error("the provider container is gone");
    ProviderResult<T> result = co_await container->future(*provider);
    if (!result)
        throw std::runtime_error(result.error().message.toStdString());
    co_return std::move(*result);
}

// Builds the zero-argument task factory that init expects. The container is held through a
// QPointer, so a container deleted before the task starts throws instead of being used. The
// provider is captured by address rather than copied, so it has to stay alive until the factory is
// called.
template <typename T, typename P> std::function<QCoro::Task<T>()> awaiting(ProviderContainer *container, const P &provider)
{
    QPointer<ProviderContainer> guarded(container);
    const P *p = &provider;
    return [guarded, p] { return futureOf<T, P>(guarded, p); };
}

// Completes at once, so a step with no work of its own still gets its start and its duration
// logged.
QCoro::Task<StepDone> nothing()
{
    co_return StepDone{};
}

QCoro::Task<StepDone> enableAnalytics(std::shared_ptr<AnalyticsController> controller)
{
    co_await controller->enableAnalytics();
    co_return StepDone{};
}

// Never clears the store: the migration keeps a copy and resumes at the failed step next time.
QCoro::Task<StepDone> migratePreferences(PreferencesStore store)
{
    const PreferencesMigration migration(store);
    const auto migrated = co_await migration.migrate();
    // A failed migration is only logged, so the "preferences migration" step still completes and
    // start-up goes on.
    if (!migrated)
        bootLogger().error(QStringLiteral("preferences migration failed"), describe(migrated.error()));
    co_return StepDone{};
}

// Only the wait matters: the step ends once the window notifier provider has produced a value, and
// the handle itself is dropped.
QCoro::Task<StepDone> readyWindow(QPointer<ProviderContainer> container)
{
    co_await futureOf<WindowNotifierHandle>(container, &windowNotifierProvider);
    co_return StepDone{};
}

// The service is read synchronously, then its init is awaited. A failure propagates to the
// safeInit in run, which logs it and lets start-up continue.
QCoro::Task<StepDone> initCore(QPointer<ProviderContainer> container)
{
    if (!container)
        throw std::runtime_error("the provider container is gone");
    std::shared_ptr<QuorvelCoreService> service = container->read(quorvelCoreServiceProvider);
    co_await service->init();
    co_return StepDone{};
}

QCoro::Task<StepDone> openDatabaseStep(Bootstrap *bootstrap);

// Runs under safeInit with a 5000 ms limit. If the limit is reached, waiting stops, but
// restoreConnectionOnStartup keeps running.
QCoro::Task<StepDone> restoreConnection(QPointer<ProviderContainer> container)
{
    if (!container)
        throw std::runtime_error("the provider container is gone");
    std::shared_ptr<ConnectionNotifier> connection = container->read(connectionNotifierProvider);
    co_await connection->restoreConnectionOnStartup();
    co_return StepDone{};
}

// Null while the window provider has no value yet, so askToWipe shows the window only when the
// "window controller" step has already produced it.
std::shared_ptr<WindowNotifier> windowNotifierOf(ProviderContainer &container)
{
    const AsyncValue<WindowNotifierHandle> state = container.read(windowNotifierProvider);
    return state.value() ? state.value()->notifier : nullptr;
}

// What the database prompt or the failure screen hid goes back on show.
void restoreContent(QQuickWindow *window)
{
    if (!window)
        return;
    // The prompt and the failure screen are hidden at once and deleted later from the event loop.
    // Every other child is made visible again, which undoes the hiding that showStartFailure
    // applies to non-overlay items.
    for (QQuickItem *child : window->contentItem()->childItems()) {
        if (child->objectName() == QLatin1String("databasePrompt") ||
            child->objectName() == QLatin1String("startFailure")) {
            child->setVisible(false);
            child->deleteLater();
        } else {
            child->setVisible(true);
        }
    }
}

} // namespace

namespace {

// Adapts Bootstrap::openDatabase to the StepDone task shape init expects; run passes this, and the
// Bootstrap is never deleted.
QCoro::Task<StepDone> openDatabaseStep(Bootstrap *bootstrap)
{
    co_await bootstrap->openDatabase();
    co_return StepDone{};
}

} // namespace

Bootstrap::Bootstrap(QQmlEngine &engine, QStringList arguments) : m_engine(engine), m_arguments(std::move(arguments))
{
}

namespace {
// Set once by wendrakeMain; instance() returns null before that.
Bootstrap *theBootstrap = nullptr;
} // namespace

Bootstrap *Bootstrap::instance()
{
    return theBootstrap;
}

std::chrono::milliseconds Bootstrap::splashLimit()
{
    return std::chrono::seconds(5);
}

// Only StartupStepError reaches the failure screen. init converts every exception of a plain step
// into one, and the splash check throws one directly; any other exception from run passes through
// without a screen.
QCoro::Task<void> Bootstrap::lazyBootstrap()
{
    std::optional<StartupStepError> failed;
    try {
        co_await run();
    } catch (const StartupStepError &e) {
        failed = e;
    }
    if (failed) {
        showStartFailure(*failed);
        throw *failed;
    }
}

// Steps run one after another, each awaited before the next begins. The first failing init step
// ends the sequence by throwing, while the safeInit steps (active profile, core, restore) only log
// their failure.
QCoro::Task<void> Bootstrap::run()
{
    using namespace std::chrono_literals;

    // 1. The splash before anything else.
    m_window = NativeSplash::instance().preserve(m_engine);
    // Without a window nothing can be shown, not even the failure screen, since showStartFailure
    // returns early on a null window.
    if (!m_window)
        throw StartupStepError(QStringLiteral("splash"), QStringLiteral("the window could not be made"));
    // Frame timings of this window feed the ambient clock's load measure, which stretches
    // decoration ticks under load.
    attachAmbientWindow(m_window);

    // 2.-4. Logging, the error hooks, the clock of the whole sequence.
    logStart();
    installUncaughtErrorHooks();
    // Measures from just after the error hooks up to before buildRoot; the result is logged as
    // "bootstrap took".
    QElapsedTimer total;
    total.start();
    Logger &log = bootLogger();

    // 5. One container for the life of the process.
    m_container = std::make_unique<ProviderContainer>(
        std::vector<Override>{environmentProvider.overrideWithValue(Environment::prod)});
    // Raw pointer used by the step factories. m_container owns the container, and it lives as long
    // as the Bootstrap, which wendrakeMain never deletes.
    ProviderContainer *c = m_container.get();

    // Every argument of an awaited call is a named local (g++ 12 mishandles temporaries there).
    const std::optional<std::chrono::milliseconds> noLimit;
    // Waiting for the active profile ends after 1000 ms as a step failure, which safeInit only
    // logs.
    const std::optional<std::chrono::milliseconds> activeProfileLimit = 1000ms;
    // Waiting for the connection restore ends after 5000 ms; start-up then continues while the
    // restore itself goes on.
    const std::optional<std::chrono::milliseconds> restoreLimit = 5000ms;
    // Lets the step tasks detect a destroyed container and throw, instead of reading through a
    // stale pointer.
    QPointer<ProviderContainer> guarded(c);

    const QString directoriesStep = QStringLiteral("directories");
    const auto readDirectories = awaiting<Directories>(c, appDirectoriesProvider);
    const Directories directories = co_await init<Directories>(directoriesStep, readDirectories, noLimit);
    // Directories come first because the log file and the crash store are both placed in the
    // working directory.
    logAddFile(directories.workingDir.filePath(QStringLiteral("app.log")));
    openAppCrashStore(directories.workingDir);

    const QString appInfoStep = QStringLiteral("app info");
    const auto readAppInfo = awaiting<AppInfoEntity>(c, appInfoProvider);
    const AppInfoEntity appInfo = co_await init<AppInfoEntity>(appInfoStep, readAppInfo, noLimit);

    const QString preferencesStep = QStringLiteral("preferences");
    const auto readPreferences = awaiting<PreferencesStore>(c, sharedPreferencesProvider);
    const PreferencesStore store = co_await init<PreferencesStore>(preferencesStep, readPreferences, noLimit);
    // The ring's capacity comes from the stored preference, read once the preferences step has
    // produced the store.
    logRing().setCapacity(c->read(Preferences::logBufferSize)->state());

    // When analytics is off in the store, no "analytics" step runs or appears in the log.
    if (readAnalyticsEnabled(store)) {
        std::shared_ptr<AnalyticsController> analytics = c->read(analyticsControllerProvider);
        const QString analyticsStep = QStringLiteral("analytics");
        // The controller is read before the step, and the lambda keeps it alive through its shared
        // pointer until the step runs.
        const std::function<QCoro::Task<StepDone>()> enable = [analytics] { return enableAnalytics(analytics); };
        co_await init<StepDone>(analyticsStep, enable, noLimit);
    }

    const QString migrationStep = QStringLiteral("preferences migration");
    const std::function<QCoro::Task<StepDone>()> migrate = [store] { return migratePreferences(store); };
    co_await init<StepDone>(migrationStep, migrate, noLimit);

    const QString windowStep = QStringLiteral("window controller");
    const std::function<QCoro::Task<StepDone>()> window = [guarded] { return readyWindow(guarded); };
    co_await init<StepDone>(windowStep, window, noLimit);

    // The window notifier has shown the window, or left it hidden under silent start.
    const bool silentStart = c->read(Preferences::silentStart)->state();
    log.debug(QStringLiteral("silent start [%1]").arg(silentStart ? QStringLiteral("Enabled") : QStringLiteral("Disabled")));

    const QString autoStartStep = QStringLiteral("auto start service");
    const auto readAutoStart = awaiting<AutoStartHandle>(c, autoStartNotifierProvider);
    co_await init<AutoStartHandle>(autoStartStep, readAutoStart, noLimit);

    const QString loggingStep = QStringLiteral("logging");
    const std::function<QCoro::Task<StepDone>()> noWork = [] { return nothing(); };
    // A step with no work; it marks the point in the log after which the run banner below is
    // written.
    co_await init<StepDone>(loggingStep, noWork, noLimit);

    const QString runText = appInfo.format();
    logMarkRun(runText);
    log.info(runText);

    const QString translationsStep = QStringLiteral("translations");
    const auto readTranslations = awaiting<TranslationsRef>(c, translationsProvider);
    // Has to precede "database": askToWipe throws when the translations are not loaded, so the
    // wipe prompt could not be shown.
    co_await init<TranslationsRef>(translationsStep, readTranslations, noLimit);

    const QString databaseStep = QStringLiteral("database");
    // Capturing this is valid for the whole step, because the Bootstrap lives until the process
    // ends.
    const std::function<QCoro::Task<StepDone>()> database = [this] { return openDatabaseStep(this); };
    co_await init<StepDone>(databaseStep, database, noLimit);

    const QString repositoryStep = QStringLiteral("profile repository");
    const auto readRepository = awaiting<ProfileRepositoryHandle>(c, profileRepositoryProvider);
    co_await init<ProfileRepositoryHandle>(repositoryStep, readRepository, noLimit);

    const QString activeStep = QStringLiteral("active profile");
    const auto readActive = awaiting<std::optional<ProfileEntity>>(c, activeProfileProvider);
    // A failure or timeout here is logged, and start-up continues with no active profile value.
    co_await safeInit<std::optional<ProfileEntity>>(activeStep, readActive, activeProfileLimit);

    const QString extraSecurityStep = QStringLiteral("chain profile extra security");
    const auto readExtraSecurity =
        awaiting<std::optional<ProfileEntity>>(c, chainProfileNotifierProvider(ChainType::extraSecurity));
    // Both chain profile reads are plain steps without a limit, so a failure in either stops
    // start-up and shows the failure screen.
    co_await init<std::optional<ProfileEntity>>(extraSecurityStep, readExtraSecurity, noLimit);

    const QString unblockerStep = QStringLiteral("chain profile unblocker");
    const auto readUnblocker =
        awaiting<std::optional<ProfileEntity>>(c, chainProfileNotifierProvider(ChainType::unblocker));
    co_await init<std::optional<ProfileEntity>>(unblockerStep, readUnblocker, noLimit);

    const QString coreStep = QStringLiteral("quorvel-core");
    const std::function<QCoro::Task<StepDone>()> core = [guarded] { return initCore(guarded); };
    // A core failure is only logged, but with no limit start-up waits as long as init takes.
    co_await safeInit<StepDone>(coreStep, core, noLimit);

    // The active proxy is followed for the whole run.
    m_activeProxy = c->listen(activeProxyNotifierProvider, [](const auto &, const auto &) {});

    const QString restoreStep = QStringLiteral("restore previous connection");
    const std::function<QCoro::Task<StepDone>()> restore = [guarded] { return restoreConnection(guarded); };
    co_await safeInit<StepDone>(restoreStep, restore, restoreLimit);

    // The tray, after the restore; a failed refresh is logged by the tray and tried again at the
    // next change.
    c->read(systemTrayNotifierProvider);

    // Elapsed time since just after the error hooks were installed, in whole milliseconds.
    log.info(QStringLiteral("bootstrap took [%1ms]").arg(total.elapsed()));

    buildRoot();
    // Scheduled even when buildRoot returned without a root. The splash stays over the root for
    // splashLimit() (5 s by default) and is then removed.
    QTimer::singleShot(splashLimit(), &NativeSplash::instance(), &NativeSplash::remove);
}

// Recovery looks for profiles in the resolver's directory and calls askToWipe when it needs the
// user's decision. Any error left after recovery becomes std::runtime_error, which init reports
// under the "database" step.
QCoro::Task<void> Bootstrap::openDatabase()
{
    QPointer<ProviderContainer> container(m_container.get());
    DbRecoverySettings settings;
    settings.profilesDirectory = QDir(container->read(profilePathResolverProvider)->directory());
    AskWipeDb ask = [this](const DbError &error) { return askToWipe(error); };
    const DbResult<void> opened = co_await ::wendrake::openDatabase(*container, settings, ask);
    if (!opened)
        throw std::runtime_error(opened.error().toString().toStdString());
}

// The splash is removed and the window shown through its notifier, so the prompt can be seen even
// under silent start. It needs the current locale and the loaded translations; without
// translations it throws instead of prompting.
QCoro::Task<void> Bootstrap::askToWipe(DbError error)
{
    NativeSplash::instance().remove();
    if (auto window = windowNotifierOf(*m_container))
        window->show(true);
    const AppLocale locale = m_container->read(localePreferencesProvider)->state();
    const AsyncValue<TranslationsRef> translations = m_container->read(translationsProvider);
    if (!translations.value())
        throw std::runtime_error("the translations are not loaded");
    const TranslationsRef texts = *translations.value();
    co_await ::wendrake::askWipeDb(m_engine, m_window, locale, *texts, std::move(error));
}

// The container and the in-app notification controller reach AppRoot.qml as initial properties. If
// the created object is not a QQuickItem, it is deleted and logged, and start-up ends without a
// root view.
void Bootstrap::buildRoot()
{
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/qml/AppRoot.qml")));
    std::shared_ptr<InAppNotificationController> toasts = m_container->read(inAppNotificationControllerProvider);
    QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(m_container.get())},
                           {QStringLiteral("toasts"), QVariant::fromValue<QObject *>(toasts.get())}};
    QObject *made = component.createWithInitialProperties(properties, m_engine.rootContext());
    auto *root = qobject_cast<QQuickItem *>(made);
    if (!root) {
        delete made;
        bootLogger().error(QStringLiteral("the root view could not be made"), component.errorString());
        return;
    }
    // Items hidden earlier come back and any leftover prompt is removed before the splash is laid
    // over the new root.
    restoreContent(m_window);
    NativeSplash::instance().cover(root);
    m_root = root;

    // Dialogs need the window once it has drawn its first frame.
    auto attached = std::make_shared<QMetaObject::Connection>();
    *attached = connect(m_window, &QQuickWindow::frameSwapped, this, [this, attached] {
        // Disconnecting first means later frames never attach the navigation key again; the shared
        // handle is what lets the lambda reach its own connection.
        disconnect(*attached);
        rootNavKey().attach(m_window, &m_engine);
    }, Qt::QueuedConnection);
    // Requests a frame, so frameSwapped fires even when nothing else would make the window redraw.
    m_window->update();
}

// With no window, or when StartFailure.qml cannot be created, the splash stays and nothing is
// shown; the second case is logged.
void Bootstrap::showStartFailure(const StartupStepError &error)
{
    if (!m_window)
        return;
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/qml/StartFailure.qml")));
    const QVariantMap properties{
        {QStringLiteral("title"), QStringLiteral("Wendrake could not start")},
        {QStringLiteral("message"), QStringLiteral("The start-up step \"%1\" failed:").arg(error.step())},
        {QStringLiteral("details"), error.message()}};
    QObject *made = component.createWithInitialProperties(properties, m_engine.rootContext());
    auto *screen = qobject_cast<QQuickItem *>(made);
    if (!screen) {
        delete made;
        bootLogger().error(QStringLiteral("the failure screen could not be made"), component.errorString());
        return;
    }
    NativeSplash::instance().remove();
    QQuickItem *content = m_window->contentItem();
    // Overlays stay visible so popups can still open over the failure screen.
    for (QQuickItem *child : content->childItems())
        if (!child->inherits("QQuickOverlay"))
            child->setVisible(false);
    // The QObject parent ties the screen's lifetime to the content item, and the visual parent
    // makes it drawn there.
    screen->setParent(content);
    screen->setParentItem(content);
    // This name lets restoreContent recognise the screen and delete it.
    screen->setObjectName(QStringLiteral("startFailure"));
    // Shown even under silent start: without a tray, a hidden window would leave nothing to close.
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

int wendrakeMain(QQmlEngine &engine, const QStringList &arguments)
{
    // Style and import path are set before any QML component is created by the sequence.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    appLinkInbox().takeStartArguments(arguments);
    // Lives, with its container, until the process ends.
    auto *bootstrap = new Bootstrap(engine, arguments);
    theBootstrap = bootstrap;
    // QCoro tasks start eagerly, so run has already set m_window, before its first suspension,
    // when this call returns.
    launchDetached(bootstrap->lazyBootstrap());
    // Returns 1 when the splash could not provide a window; the sequence has then already failed
    // at its "splash" step.
    return bootstrap->window() ? 0 : 1;
}

} // namespace wendrake
