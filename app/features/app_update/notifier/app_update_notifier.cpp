/*
 * Runs the release check and keeps its outcome as an AppUpdateState, emitting stateChanged on
 * every change. check, checkOnStart and ignoreRelease hand a QPointer to static coroutines, which
 * test it after each await because the notifier may be destroyed while a request is pending. A
 * check reads the application information, the beta preference, the repository and the ignored
 * version from the provider container. The start-up check also reads a clock and the stored time
 * of the last check.
 */
#include "features/app_update/notifier/app_update_notifier.h"

#include "core/app_info/app_info.h"
#include "core/preferences/general_preferences.h"
#include "features/app_update/data/app_update_repository.h"
#include "features/app_update/model/semver.h"

#include <QDateTime>

namespace wendrake {

namespace {

// Milliseconds since the epoch of the last start-up check. The default of 0 means the first
// start-up check always runs.
const PreferencesProvider<qint64> lastCheckPref = PreferencesNotifier<qint64>::create(QStringLiteral("last_update_check"), 0);
// The version text of the release the user chose to ignore; none by default.
const PreferencesProvider<std::optional<QString>> ignoreReleasePref =
    PreferencesNotifier<std::optional<QString>>::create(QStringLiteral("ignored_release_version"), std::nullopt);

} // namespace

AppUpdateNotifier::AppUpdateNotifier(ProviderContainer *container) : m_container(container) {}

void AppUpdateNotifier::setState(AppUpdateState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<AppUpdateState> AppUpdateNotifier::check()
{
    return runCheck(QPointer<AppUpdateNotifier>(this));
}

QCoro::Task<std::optional<RemoteVersionEntity>> AppUpdateNotifier::checkOnStart()
{
    return runCheckOnStart(QPointer<AppUpdateNotifier>(this));
}

QCoro::Task<void> AppUpdateNotifier::ignoreRelease(RemoteVersionEntity versionInfo)
{
    return runIgnore(QPointer<AppUpdateNotifier>(this), std::move(versionInfo));
}

QCoro::Task<AppUpdateState> AppUpdateNotifier::runCheck(QPointer<AppUpdateNotifier> self)
{
    // If the notifier is already gone, initial is returned and no state is set. The same happens
    // after the fetch below.
    if (!self || !self->m_container)
        co_return AppUpdateState::initial();
    loggy().debug(QStringLiteral("checking for update"));
    // The state is set to checking before the release kind is tested, so builds that are not
    // general pass through checking on the way to disabled.
    self->setState(AppUpdateState::checking());
    // The container is copied into its own QPointer so that it can still be tested after the
    // await, when self may be gone.
    QPointer<ProviderContainer> container = self->m_container;
    const AppInfoEntity info = container->read(appInfoProvider).requireValue();
    if (info.release != Release::general) {
        loggy().debug(
            QStringLiteral("custom update checkers are not allowed for [%1] release").arg(releaseName(info.release)));
        self->setState(AppUpdateState::disabled());
        co_return self->m_state;
    }
    // The betaUpdates preference decides whether pre-releases qualify.
    const bool includePreReleases = container->read(Preferences::betaUpdates)->state();
    auto repository = container->read(appUpdateRepositoryProvider);
    const LatestVersionResult latest = co_await repository->getLatestVersion(includePreReleases);
    if (!self || !container)
        co_return AppUpdateState::initial();
    AppUpdateState next = AppUpdateState::initial();
    if (!latest) {
        loggy().warning(QStringLiteral("failed to get latest version"), latest.error().toString());
        next = AppUpdateState::error(latest.error());
    } else {
        const auto remote = SemVer::parse(latest->version);
        const auto running = SemVer::parse(info.version);
        if (!remote || !running) {
            // When the remote version fails to parse, its text is named in the message; otherwise
            // the running version is named. When both fail, the remote one is named.
            const QString problem =
                QStringLiteral("not a semantic version: [%1]").arg(remote ? info.version : latest->version);
            loggy().warning(QStringLiteral("error parsing versions"), problem);
            next = AppUpdateState::error(AppUpdateFailure::unexpected(Error(problem)));
        } else if (*remote > *running) {
            // The match is on version text only, so any release with the same version string as
            // the ignored one is treated as ignored.
            if (container->read(ignoreReleasePref)->state() == latest->version) {
                loggy().debug(QStringLiteral("ignored release [%1]").arg(latest->version));
                next = AppUpdateState::ignored(*latest);
            } else {
                loggy().debug(QStringLiteral("new version available: ") + latest->toString());
                next = AppUpdateState::available(*latest);
            }
        } else {
            loggy().info(QStringLiteral("already using latest version[%1], remote: [%2]").arg(info.version, latest->version));
            next = AppUpdateState::notAvailable();
        }
    }
    self->setState(next);
    co_return next;
}

QCoro::Task<std::optional<RemoteVersionEntity>> AppUpdateNotifier::runCheckOnStart(QPointer<AppUpdateNotifier> self)
{
    if (!self || !self->m_container)
        co_return std::nullopt;
    QPointer<ProviderContainer> container = self->m_container;
    if (container->read(appInfoProvider).requireValue().release != Release::general)
        co_return std::nullopt;
    // The clock comes from a provider, so tests can set the current time.
    const qint64 now = container->read(appUpdateClockProvider)();
    auto last = container->read(lastCheckPref);
    // A stored time in the future waits 24 hours past it.
    if (now - last->state() < startCheckSpacingMs)
        co_return std::nullopt;
    // Stored before the check, so a failed one also waits a day.
    co_await last->update(now);
    if (!self)
        co_return std::nullopt;
    const AppUpdateState state = co_await runCheck(self);
    // Only the available state yields a release. Ignored, error, disabled and notAvailable all
    // give none.
    if (state.kind() == AppUpdateState::Kind::available)
        co_return state.versionInfo();
    co_return std::nullopt;
}

QCoro::Task<void> AppUpdateNotifier::runIgnore(QPointer<AppUpdateNotifier> self, RemoteVersionEntity versionInfo)
{
    if (!self || !self->m_container)
        co_return;
    loggy().debug(QStringLiteral("ignoring release [%1]").arg(versionInfo.version));
    auto pref = self->m_container->read(ignoreReleasePref);
    // The preference is written before the state changes. If the notifier is destroyed during the
    // write, the choice is still stored but no state is set.
    co_await pref->update(versionInfo.version);
    if (self)
        self->setState(AppUpdateState::ignored(std::move(versionInfo)));
}

// Kept alive for the whole run. It reads the current wall-clock time on every call.
const Provider<std::function<qint64()>> appUpdateClockProvider(
    QStringLiteral("appUpdateClockProvider"), Lifetime::keepAlive,
    [](Ref &) { return std::function<qint64()>([] { return QDateTime::currentMSecsSinceEpoch(); }); });

const Provider<std::shared_ptr<AppUpdateNotifier>> appUpdateNotifierProvider(
    QStringLiteral("appUpdateNotifierProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return makeNotifier<AppUpdateNotifier>(&ref.container()); });

// Awaits the application information only to pass on its error. Otherwise it always yields no
// prompt.
const AsyncProvider<std::optional<StoreUpdatePrompt>> updatePromptProvider(
    QStringLiteral("updatePromptProvider"), Lifetime::autoDispose,
    [](Ref ref) -> QCoro::Task<ProviderResult<std::optional<StoreUpdatePrompt>>> {
        const auto info = co_await ref.future(appInfoProvider);
        if (!info)
            co_return std::unexpected(info.error());
        co_return std::optional<StoreUpdatePrompt>();
    });

} // namespace wendrake
