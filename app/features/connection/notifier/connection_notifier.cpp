/*
 * Drives the connection state machine that the UI follows. The repository's status stream feeds
 * onStatus, which stores each status in an AsyncValue and emits stateChanged. User actions,
 * start-up restore and active-profile changes call connectNow, disconnectNow or reconnect.
 * SingleCall lets only one connect run at a time. m_connectGeneration lets a disconnect or cancel
 * make older connects drop their results. Every coroutine holds a QPointer to itself and checks it
 * after each await, because the notifier can be destroyed while a call is suspended.
 */
#include "features/connection/notifier/connection_notifier.h"

#include "core/analytics/error_report.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations.h"
#include "core/preferences/general_preferences.h"
#include "features/profile/notifier/active_profile_notifier.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace wendrake {

// "Running" means the core is up in some form. Connecting does not count here. isActiveStatus adds
// it, because a start in progress can also be stopped.
bool isRunningStatus(const ConnectionStatus &s)
{
    return s.is<ConnectionStatus::Connected>() || s.is<ConnectionStatus::Waiting>() ||
           s.is<ConnectionStatus::NoAvailableProxies>() || s.is<ConnectionStatus::HotReloading>();
}

bool isActiveStatus(const ConnectionStatus &s) { return isRunningStatus(s) || s.is<ConnectionStatus::Connecting>(); }

// ---- SingleCall

SingleCall::SingleCall(std::chrono::milliseconds staleAfter, Clock clock)
    : m_staleAfter(staleAfter), m_clock(std::move(clock))
{
}

// The injected clock lets tests move time forward. Without one, the steady clock is used.
std::chrono::steady_clock::time_point SingleCall::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

// A call counts as stale only while in flight and only once it has run longer than m_staleAfter.
// With the default 25 s, a call begun at t=0 becomes stale just after t=25 s.
bool SingleCall::isStale() const { return m_inFlight && m_startedAt && now() - *m_startedAt > m_staleAfter; }

// Raising the generation orphans the running call. Example: begin() returns 0, reset() makes the
// generation 1, and a later finish(0) does nothing, so a new begin() can return 1.
void SingleCall::reset()
{
    ++m_generation;
    m_inFlight = false;
    m_startedAt.reset();
}

std::optional<int> SingleCall::begin()
{
    // A second caller gets no token and must drop its work. Calls are not queued.
    if (m_inFlight)
        return std::nullopt;
    m_inFlight = true;
    m_startedAt = now();
    return m_generation;
}

void SingleCall::finish(int token)
{
    // A call that ends after a reset leaves the guard to the one that came after it.
    if (m_generation != token)
        return;
    m_inFlight = false;
    m_startedAt.reset();
}

// The guard is cleared before an exception from the action is rethrown, so a failing action never
// leaves the guard stuck in flight.
QCoro::Task<bool> SingleCall::run(std::function<QCoro::Task<void>()> action)
{
    const std::optional<int> token = begin();
    if (!token)
        co_return true;
    std::exception_ptr thrown;
    try {
        co_await action();
    } catch (...) {
        thrown = std::current_exception();
    }
    finish(*token);
    if (thrown)
        std::rethrow_exception(thrown);
    co_return false;
}

// ---- ConnectionNotifier

ConnectionNotifier::ConnectionNotifier(ProviderContainer &container, std::shared_ptr<ConnectionRepository> repository,
                                       ConnectionTimings timings)
    : m_container(&container), m_repository(std::move(repository)), m_timings(timings),
      m_connectCall(timings.staleStart)
{
    // The first profile seen is only recorded. A reconnect happens only when a known profile is
    // replaced by another id or removed, and reconnect() itself does nothing unless the core is
    // running.
    m_activeProfile = container.listen(
        activeProfileProvider,
        [this](const auto &, const AsyncValue<std::optional<ProfileEntity>> &next) {
            // Loading, error and empty values all count as "no profile".
            const std::optional<ProfileEntity> profile =
                next.isLoading() || next.hasError() || !next.value() ? std::nullopt : *next.value();
            const std::optional<ProfileEntity> previous = std::exchange(m_lastProfile, profile);
            if (!previous)
                return;
            if (profile && profile->id() == previous->id())
                return;
            reconnect(profile);
        },
        false);
    // Seeds m_lastProfile from an already loaded value, so the first change after construction is
    // treated as a switch rather than as the first sighting.
    const auto current = container.read(activeProfileProvider);
    if (!current.isLoading() && current.value())
        m_lastProfile = *current.value();
    listenStatus();
}

ConnectionNotifier::~ConnectionNotifier() = default;

void ConnectionNotifier::listenStatus()
{
    // Both flags start over for each new subscription. onStatusError uses them to tell a stream
    // that never delivered from one that was live.
    m_statusEnded = false;
    m_statusDelivered = false;
    // The sink may outlive the notifier, so each callback checks the QPointer first.
    QPointer<ConnectionNotifier> self(this);
    StreamSink<ConnectionStatus> sink;
    sink.onValue = [self](ConnectionStatus status) {
        if (!self)
            return;
        self->m_statusDelivered = true;
        self->onStatus(status);
    };
    sink.onError = [self](const Error &error) {
        if (self)
            self->onStatusError(error);
    };
    sink.onDone = [self] {
        if (self)
            self->m_statusEnded = true;
    };
    m_statusSubscription = m_repository->watchConnectionStatus().listen(std::move(sink));
}

void ConnectionNotifier::onStatusError(const Error &error)
{
    // Marks the stream as ended, so both the retry timer and a later successful connect know to
    // subscribe again.
    m_statusEnded = true;
    loggy().warning(QStringLiteral("connection status stream failed"), error.toString());
    if (!m_statusDelivered) {
        // Never live (the core service is not set up yet): the next successful connect follows it.
        if (m_state.isLoading())
            setState(State::error(ConnectionFailure::fromError(error)));
        return;
    }
    // The last status may no longer hold: show the failure rather than a stale one until the
    // stream answers again.
    setState(State::error(ConnectionFailure::fromError(error)));
    // The timer re-subscribes only if nothing has done so meanwhile. A successful connect calls
    // listenStatus, which clears m_statusEnded.
    QTimer::singleShot(m_timings.statusRetry, this, [this] {
        if (!m_statusEnded)
            return;
        loggy().info(QStringLiteral("following the connection status again"));
        listenStatus();
    });
}

void ConnectionNotifier::onStatus(const ConnectionStatus &status)
{
    const auto *down = status.asDisconnected();
    const bool failed = down && down->connectionFailure;
    // A failed status clears startedByUser so the next launch does not try again. During a
    // start-up restore, that choice is left to restoreWithRetries, which decides after its last
    // attempt.
    if (failed && !m_restoring)
        storeStartedByUser(false);
    if (failed)
        loggy().error(QStringLiteral("connection status: ") + status.format());
    else
        loggy().info(QStringLiteral("connection status: ") + status.format());
    setState(State::data(status));
}

void ConnectionNotifier::setState(State state)
{
    m_state = std::move(state);
    emit stateChanged();
}

// An error or loading state is never running, whatever status was last stored.
bool ConnectionNotifier::isRunning() const { return m_state.hasValue() && !m_state.isLoading() && !m_state.hasError() && isRunningStatus(*m_state.value()); }

QString ConnectionNotifier::statusText() const
{
    if (m_state.isLoading())
        return QStringLiteral("loading");
    if (m_state.hasError())
        return m_state.error()->toString();
    return m_state.value()->toString();
}

// Failures to persist are logged and swallowed, so a preferences error never aborts a connect or
// disconnect.
QCoro::Task<void> ConnectionNotifier::storeStartedByUser(bool value)
{
    if (!m_container)
        co_return;
    try {
        co_await m_container->read(Preferences::startedByUser)->update(value);
    } catch (const std::exception &e) {
        loggy().warning(QStringLiteral("could not store started_by_user"), QString::fromUtf8(e.what()));
    }
}

// Without translations, the alert falls back to the failure's raw toString() text.
QCoro::Task<void> ConnectionNotifier::showAlert(ConnectionFailure failure)
{
    if (!m_container)
        co_return;
    const auto prompts = m_container->read(connectionPromptsProvider);
    const auto translations = co_await m_container->future(translationsProvider);
    if (!translations || !*translations) {
        co_await prompts->showAlert(PresentationPair{failure.toString(), std::nullopt});
        co_return;
    }
    co_await prompts->showAlert(failure.present(**translations));
}

QCoro::Task<void> ConnectionNotifier::toggleConnection()
{
    const auto haptic = m_container ? m_container->read(hapticServiceProvider) : nullptr;
    // After an error, a toggle always means "try again", even if the last status was running.
    if (m_state.hasError() && !m_state.isLoading()) {
        if (haptic)
            haptic->lightImpact();
        co_await connectNow(true, false);
        co_return;
    }
    if (m_state.isLoading() || !m_state.value())
        co_return;
    // Any other status, such as Disconnecting, is transitional, so the toggle is ignored rather
    // than queued.
    const ConnectionStatus status = *m_state.value();
    if (isActiveStatus(status)) {
        QPointer<ConnectionNotifier> self(this);
        if (haptic)
            haptic->mediumImpact();
        // The preference is written before the disconnect starts. The QPointer check is needed
        // because the notifier may be gone once that await resumes.
        co_await storeStartedByUser(false);
        if (self)
            co_await self->disconnectNow();
    } else if (status.is<ConnectionStatus::Disconnected>()) {
        QPointer<ConnectionNotifier> self(this);
        if (haptic)
            haptic->lightImpact();
        co_await storeStartedByUser(true);
        if (self)
            co_await self->connectNow(true, false);
    } else {
        loggy().warning(QStringLiteral("switching status, debounce"));
    }
}

QCoro::Task<void> ConnectionNotifier::startConnection()
{
    QPointer<ConnectionNotifier> self(this);
    co_await storeStartedByUser(true);
    if (self)
        co_await self->connectNow(true, false);
}

QCoro::Task<std::optional<ConnectionFailure>> ConnectionNotifier::connectNow(bool reportFailure,
                                                                             bool showWindowOnFailure)
{
    QPointer<ConnectionNotifier> self(this);
    const auto repository = m_repository;
    // A connect still in flight while the status already reads Disconnected, or one older than
    // staleStart, is treated as stuck. It is cancelled so this call can proceed.
    const bool down = m_state.value() && !m_state.isLoading() && m_state.value()->is<ConnectionStatus::Disconnected>();
    if (m_connectCall.inFlight() && (down || m_connectCall.isStale())) {
        loggy().warning(QStringLiteral("connect was blocked by a stuck in-flight start; cancelling then retrying"));
        // Raising the generation makes the stuck connect discard whatever it returns. Resetting
        // the guard lets begin() below succeed.
        ++m_connectGeneration;
        m_connectCall.reset();
        const ConnectionResult stopped = co_await repository->disconnect();
        if (!stopped)
            loggy().debug(QStringLiteral("cancel-before-retry disconnect: ") + stopped.error().toString());
        if (!self)
            co_return std::nullopt;
    }
    // The generation is captured after any cancel, so only a later disconnect or cancel can
    // invalidate this attempt.
    const int generation = m_connectGeneration;
    // The guard is driven here rather than through run(): the connect must not outlive this
    // notifier, and the guard goes with it.
    const std::optional<int> token = m_connectCall.begin();
    if (!token) {
        loggy().debug(QStringLiteral("connect called while another connect is still running, ignoring"));
        co_return std::nullopt;
    }
    std::optional<ConnectionFailure> failure;
    try {
        failure = co_await connectThrottled(generation, reportFailure, showWindowOnFailure);
    } catch (...) {
        // The guard is released on the throwing path too, otherwise every later connect would be
        // ignored until it went stale.
        if (self)
            self->m_connectCall.finish(*token);
        throw;
    }
    if (self)
        m_connectCall.finish(*token);
    co_return failure;
}

QCoro::Task<std::optional<ConnectionFailure>>
ConnectionNotifier::connectThrottled(int generation, bool reportFailure, bool showWindowOnFailure)
{
    QPointer<ConnectionNotifier> self(this);
    const auto repository = m_repository;
    const QPointer<ProviderContainer> container = m_container;
    // The profile may still be loading, so the notifier and container must be checked again after
    // the await.
    const auto active = co_await container->future(activeProfileProvider);
    if (!self || !container)
        co_return std::nullopt;
    if (!active || !*active) {
        loggy().info(QStringLiteral("no active profile, not connecting"));
        co_return std::nullopt;
    }
    // A disconnect during the await raised the generation, so this connect ends without touching
    // the state.
    if (m_connectGeneration != generation)
        co_return std::nullopt;
    const ProfileEntity profile = **active;
    // The memory-limit preference is read before any await, so the value used is the one current
    // when the connect began.
    const bool disableMemoryLimit = container->read(Preferences::disableMemoryLimit)->state();

    setState(State::data(ConnectionStatus::connecting()));
    std::optional<ConnectionFailure> failure = co_await ensureConfig(profile);
    if (!self)
        co_return std::nullopt;
    if (!failure) {
        const ConnectionResult connected = co_await repository->connect(profile, disableMemoryLimit);
        if (!self)
            co_return std::nullopt;
        if (connected) {
            // A stream that broke off, or never came up because the core service was not set up
            // yet, is followed again now that the core has started.
            if (m_statusEnded)
                listenStatus();
            co_return std::nullopt;
        }
        failure = connected.error();
    }
    // As above: a disconnect or cancel since the last check owns the state, so this stale failure
    // is neither shown nor reported.
    if (m_connectGeneration != generation)
        co_return std::nullopt;

    // A quiet failure leaves a plain Disconnected with no failure attached and returns the
    // failure, so a retrying caller can decide what to do next.
    if (!reportFailure) {
        loggy().warning(QStringLiteral("error connecting, will retry"), failure->toString());
        setState(State::data(ConnectionStatus::disconnected()));
        co_return failure;
    }
    loggy().warning(QStringLiteral("error connecting"), failure->toString());
    // The failure is stored in the status before the window and alert are shown, so the UI already
    // reflects it.
    setState(State::data(ConnectionStatus::disconnected(*failure)));
    const auto prompts = container->read(connectionPromptsProvider);
    if (showWindowOnFailure) {
        try {
            co_await prompts->showWindow();
        } catch (const std::exception &e) {
            loggy().warning(QStringLiteral("could not show the window"), QString::fromUtf8(e.what()));
        }
    }
    co_await showAlert(*failure);
    if (!self)
        co_return failure;
    const QString text = failure->toString();
    loggy().warning(text);
    // The search is case-sensitive on purpose: only the core's own panics are reported.
    if (text.contains(QStringLiteral("panic")) && m_container) {
        ReportEvent event;
        event.logger = QStringLiteral("app.ConnectionNotifier");
        event.level = ReportLevel::error;
        event.message = text;
        event.error = Error(std::make_exception_ptr(std::runtime_error(text.toStdString())));
        m_container->read(errorReportClientProvider)->captureEvent(std::move(event), std::nullopt);
    }
    // A reported failure ends the user's intent to be connected, so the next launch will not
    // restore this connection.
    co_await storeStartedByUser(false);
    co_return failure;
}

QCoro::Task<std::optional<ConnectionFailure>> ConnectionNotifier::ensureConfig(ProfileEntity profile)
{
    const QPointer<ProviderContainer> container = m_container;
    const ProfilePathResolver paths = *container->read(profilePathResolverProvider);
    const auto file = paths.file(profile.id());
    // A profile whose path cannot be resolved skips the download prompt and goes straight to the
    // failure below.
    if (file && QFileInfo::exists(*file))
        co_return std::nullopt;
    loggy().warning(QStringLiteral("the config of profile [%1] is missing").arg(profile.id()));
    if (const auto *remote = profile.asRemote(); remote && file) {
        const auto prompts = container->read(connectionPromptsProvider);
        const auto downloaded = co_await prompts->downloadAgain(remote->url);
        // The file is checked again after the download because the prompt's success alone does not
        // prove the config was written.
        if (downloaded && QFileInfo::exists(*file))
            co_return std::nullopt;
        loggy().warning(QStringLiteral("could not download the missing config again"),
                        downloaded ? std::nullopt : std::optional<QString>(downloaded.error()));
    }
    // The translation key is used as the message itself when no translations are available.
    QString message = QStringLiteral("errors.singbox.missingConfig");
    if (container) {
        const auto translations = co_await container->future(translationsProvider);
        if (translations && *translations)
            message = (*translations)->text(message);
    }
    co_return ConnectionFailure(ConnectionFailure::InvalidConfig{{}, message});
}

QCoro::Task<void> ConnectionNotifier::disconnectNow()
{
    QPointer<ConnectionNotifier> self(this);
    const auto repository = m_repository;
    // The generation bump and guard reset make any running connect discard its result, and they
    // let the next connect start at once.
    ++m_connectGeneration;
    m_connectCall.reset();
    setState(State::data(ConnectionStatus::disconnecting()));
    const ConnectionResult stopped = co_await repository->disconnect();
    // On success, the next status comes from the stream rather than from here.
    if (!self || stopped)
        co_return;
    loggy().warning(QStringLiteral("error disconnecting"), stopped.error().toString());
    showAlert(stopped.error());
    setState(State::error(stopped.error()));
}

QCoro::Task<void> ConnectionNotifier::abortConnection()
{
    // Only an active status can be aborted. Loading, error, Disconnected and Disconnecting return
    // without a call.
    if (m_state.isLoading() || !m_state.value() || m_state.hasError() || !isActiveStatus(*m_state.value()))
        co_return;
    loggy().debug(QStringLiteral("aborting connection"));
    co_await disconnectNow();
}

QCoro::Task<void> ConnectionNotifier::reconnect(std::optional<ProfileEntity> profile)
{
    // Profile changes while not running are only recorded by the listener. The new profile is
    // picked up at the next connect.
    if (!isRunning())
        co_return;
    if (!profile) {
        loggy().info(QStringLiteral("no active profile, disconnecting"));
        co_await disconnectNow();
        co_return;
    }
    QPointer<ConnectionNotifier> self(this);
    const auto repository = m_repository;
    loggy().info(QStringLiteral("active profile changed, reconnecting"));
    co_await storeStartedByUser(true);
    if (!self || !m_container)
        co_return;
    // The container is checked just before this read, since the preceding await may have outlived
    // it.
    const bool disableMemoryLimit = m_container->read(Preferences::disableMemoryLimit)->state();
    const ConnectionResult done = co_await repository->reconnect(*profile, disableMemoryLimit);
    if (!self || done)
        co_return;
    loggy().warning(QStringLiteral("error reconnecting"), done.error().toString());
    setState(State::error(done.error()));
    co_await showAlert(done.error());
}

// The pause grows linearly with the attempt number. With a 3 s unit, attempt 2 waits 3 s and
// attempt 3 waits 6 s. Attempt 1 would be 0 but never pauses.
std::chrono::milliseconds ConnectionNotifier::startupConnectRetryDelay(int attempt, std::chrono::milliseconds unit)
{
    return unit * (attempt - 1);
}

QCoro::Task<void> ConnectionNotifier::restoreConnectionOnStartup()
{
    QPointer<ConnectionNotifier> self(this);
    const QPointer<ProviderContainer> container = m_container;
    // startedByUser is read before awaiting the profile, so it reflects the preference as it stood
    // at launch.
    const bool startedByUser = container->read(Preferences::startedByUser)->state();
    const auto active = co_await container->future(activeProfileProvider);
    if (!self || !container)
        co_return;
    const CoreStatus core = m_repository->coreStatus();
    // Starting counts as running here, so a core already on its way up is not started a second
    // time.
    const bool running = core.is<CoreStatus::Started>() || core.is<CoreStatus::NoAvailableProxies>() ||
                         core.is<CoreStatus::Waiting>() || core.is<CoreStatus::Starting>();
    if (startedByUser && active && *active && !running) {
        loggy().info(QStringLiteral("restoring previous connection on startup"));
        co_await storeStartedByUser(true);
        // The retries run without being awaited, so start-up does not wait through their pauses.
        if (self)
            self->restoreWithRetries();
        co_return;
    }
    loggy().debug(QStringLiteral("no previous connection to restore"));
}

QCoro::Task<void> ConnectionNotifier::restoreWithRetries()
{
    QPointer<ConnectionNotifier> self(this);
    m_restoring = true;
    // Cleared on every way out: left set, it would keep every later failure from clearing
    // startedByUser, and the program would try to reconnect at each start.
    const auto clearRestoring = qScopeGuard([self] {
        if (self)
            self->m_restoring = false;
    });
    // There are at most 3 attempts. Only the last one reports its failure and shows the window;
    // earlier ones fail quietly and are retried.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(startupConnectRetryDelay(attempt, m_timings.restoreRetryUnit));
            co_await pause;
            if (!self || !m_container)
                co_return;
            // The retries stop if the user switched off in the meantime, since toggling clears
            // startedByUser.
            if (!m_container->read(Preferences::startedByUser)->state()) {
                loggy().info(QStringLiteral("startup connect: user stopped it, not retrying"));
                break;
            }
            // The retries also stop once the status is no longer Disconnected, for example when
            // the stream reports the core up or another connect is under way. The log shows the
            // status text before its first '('.
            if (!m_state.isLoading() && m_state.value() && !m_state.hasError() &&
                !m_state.value()->is<ConnectionStatus::Disconnected>()) {
                const QString name = m_state.value()->toString().section(QLatin1Char('('), 0, 0);
                loggy().info(QStringLiteral("startup connect: status is %1, not retrying").arg(name));
                break;
            }
            loggy().info(QStringLiteral("startup connect: attempt %1 of 3").arg(attempt));
        }
        const bool last = attempt == 3;
        std::optional<ConnectionFailure> failure;
        try {
            failure = co_await connectNow(last, last);
        } catch (...) {
            if (!self)
                co_return;
            // A connect that threw is turned into a failure, so the loop retries it like any other
            // failed attempt.
            failure = ConnectionFailure::fromError(Error(std::current_exception()));
            loggy().error(QStringLiteral("startup connect attempt %1 broke off").arg(attempt), failure->toString());
            settleBrokenRestore(*failure, last);
        }
        if (!self)
            co_return;
        // A connect that returns no failure, whether it succeeded or bailed out silently, ends the
        // loop.
        if (!failure)
            break;
        if (attempt < 3)
            loggy().warning(QStringLiteral("startup connect attempt %1 failed, retrying").arg(attempt),
                            failure->toString());
    }
}

void ConnectionNotifier::settleBrokenRestore(const ConnectionFailure &failure, bool last)
{
    // A connect that threw may have left "connecting" behind.
    if (!m_state.isLoading() && m_state.value() && !m_state.hasError() &&
        m_state.value()->is<ConnectionStatus::Connecting>())
        setState(State::data(last ? ConnectionStatus::disconnected(failure) : ConnectionStatus::disconnected()));
    // The last attempt ends the restore as a reported failure does.
    if (last)
        storeStartedByUser(false);
}

// ---- providers

const Provider<ConnectionTimings> connectionTimingsProvider(QStringLiteral("connectionTimingsProvider"),
                                                            Lifetime::keepAlive,
                                                            [](Ref &) { return ConnectionTimings{}; });

// Both the notifier and its timings are kept alive. The notifier is built again when the
// repository or timings provider changes.
const Provider<std::shared_ptr<ConnectionNotifier>> connectionNotifierProvider(
    QStringLiteral("connectionNotifierProvider"), Lifetime::keepAlive, [](Ref &ref) {
        return makeNotifier<ConnectionNotifier>(ref.container(), ref.watch(connectionRepositoryProvider),
                                                ref.watch(connectionTimingsProvider));
    });

// Derived from isRunning() at the time the provider is evaluated.
const Provider<bool> serviceRunningProvider(QStringLiteral("serviceRunningProvider"), Lifetime::keepAlive,
                                            [](Ref &ref) { return ref.watch(connectionNotifierProvider)->isRunning(); });

} // namespace wendrake
