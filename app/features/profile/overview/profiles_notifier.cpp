/*
 * Owns the live, sorted list of profiles and runs the profile operations for the page. start
 * launches follow, which awaits the repository and subscribes to its list; each value or error
 * becomes the State that setState publishes, and dispose cancels that subscription. Every deletion
 * goes through remove, which stops the connection for an active profile, deletes, reads the
 * store's new active profile and repoints chain options that named the deleted one. The coroutines
 * hold QPointers and recheck them after awaits, because the notifier or container can vanish
 * meanwhile.
 */
#include "features/profile/overview/profiles_notifier.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/translations.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/preferences_store.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/first_profile_list.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/profiles_sort_notifier.h"
#include "features/profile/worker/foreground_profiles_update_notifier.h"
#include "features/settings/data/config_options.h"

#include <algorithm>

namespace wendrake {

namespace {

// Text for the log lines only.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A chain option that named the deleted profile names the active one (or nothing) instead.
QCoro::Task<void> repointChainOption(std::shared_ptr<PreferencesNotifier<std::optional<QString>>> option,
                                     QString deletedId, std::optional<QString> activeId)
{
    // An option that names any other profile, or none, is left untouched; an empty activeId clears
    // a matching one.
    if (option->state() != std::optional<QString>(deletedId))
        co_return;
    co_await option->update(std::move(activeId));
}

} // namespace

ProfilesNotifier::ProfilesNotifier(ProviderContainer &container, ProfilesSortChoice sort)
    : m_container(&container), m_sort(sort)
{
}

void ProfilesNotifier::setState(State next)
{
    // Emits on every call, even when the new state equals the old one.
    m_state = std::move(next);
    emit stateChanged();
}

void ProfilesNotifier::start()
{
    // Detached with a guarded pointer so the coroutine can tell if the notifier is destroyed while
    // it waits.
    launchDetached(follow(QPointer<ProfilesNotifier>(this)));
}

void ProfilesNotifier::dispose()
{
    // The flag stops a follow that is still awaiting the repository from subscribing once the
    // await finishes.
    m_disposed = true;
    m_subscription.cancel();
}

QCoro::Task<void> ProfilesNotifier::follow(QPointer<ProfilesNotifier> self)
{
    // Read before the first await, because `self` may be gone when the coroutine resumes.
    QPointer<ProviderContainer> container;
    if (self)
        container = self->m_container;
    const auto repository = co_await profileRepositoryOf(container);
    if (!self || self->m_disposed)
        co_return;
    if (!repository) {
        self->setState(State::error(ProviderError{repository.error().toString()}));
        co_return;
    }
    StreamSink<ProfileResult<ProfileList>> sink;
    // Each emitted list replaces the state wholesale, and a failed result becomes an error state.
    sink.onValue = [self](ProfileResult<ProfileList> result) {
        if (!self)
            return;
        if (result)
            self->setState(State::data(std::move(result->profiles)));
        else
            self->setState(State::error(ProviderError{result.error().toString()}));
    };
    sink.onError = [self](const Error &error) {
        if (self)
            self->setState(State::error(ProviderError{error.toString()}));
    };
    // Kept so dispose can cancel it. The sort captured at construction fixes the order for this
    // subscription's whole life.
    self->m_subscription =
        repository->repository->watchAll(self->m_sort.by, self->m_sort.mode).listen(std::move(sink));
}

QCoro::Task<ProfileResult<>> ProfilesNotifier::selectActiveProfile(QString id)
{
    loggy().debug(QStringLiteral("changing active profile to: [%1]").arg(id));
    // The haptic tap comes before the switch is attempted, so it fires even when the switch fails.
    if (m_container)
        m_container->read(hapticServiceProvider)->lightImpact();
    const auto repository = co_await profileRepositoryOf(m_container);
    if (!repository)
        co_return std::unexpected(repository.error());
    const ProfileResult<> result = co_await repository->repository->setAsActive(id);
    if (!result)
        loggy().warning(QStringLiteral("failed to set [%1] as active profile").arg(id), result.error().toString());
    co_return result;
}

QCoro::Task<ProfileResult<>> ProfilesNotifier::remove(ProfileEntity profile)
{
    QPointer<ProfilesNotifier> self(this);
    const QPointer<ProviderContainer> container = m_container;
    loggy().debug(QStringLiteral("deleting profile: %1").arg(profile.name()));
    if (!container)
        co_return std::unexpected(ProfileFailure::unexpected(Error(QStringLiteral("no provider container"))));
    if (profile.active()) {
        // Nothing is removed while the core may still run the profile.
        const auto connection = container->read(connectionNotifierProvider);
        co_await connection->abortConnection();
    }
    const auto repository = co_await profileRepositoryOf(container);
    if (!repository)
        co_return std::unexpected(repository.error());
    const ProfileResult<> deleted = co_await repository->repository->deleteById(profile.id(), profile.active());
    if (!deleted) {
        loggy().warning(QStringLiteral("failed to delete profile"), deleted.error().toString());
        co_return deleted;
    }
    loggy().info(QStringLiteral("successfully deleted profile, was active? [%1]").arg(boolText(profile.active())));

    // A fresh read: the active profile the store chose in the same transaction.
    Stream<ProfileResult<ProfileList>> fresh = repository->repository->watchAll();
    const ProfileResult<ProfileList> after = co_await firstProfileList(std::move(fresh));
    std::optional<QString> activeId;
    // If this read fails, activeId stays empty, and any chain option that named the deleted
    // profile is cleared.
    if (after) {
        for (const ProfileEntity &p : after->profiles)
            if (p.active()) {
                activeId = p.id();
                break;
            }
    }
    // Rechecked after the awaits. A vanished container still reports success, because the profile
    // is already deleted, but repointing is skipped.
    if (!container)
        co_return ProfileResult<>();
    const auto extraSecurity = container->read(ConfigOptions::extraSecurityProfileId);
    const auto unblocker = container->read(ConfigOptions::unblockerProfileId);
    co_await repointChainOption(extraSecurity, profile.id(), activeId);
    co_await repointChainOption(unblocker, profile.id(), activeId);
    co_return ProfileResult<>();
}

QCoro::Task<void> ProfilesNotifier::showToast(bool success, QString key, QVariantMap params)
{
    const QPointer<ProviderContainer> container = m_container;
    // The texts are awaited before the container check, so the check also covers losing the
    // container during that wait.
    const auto t = co_await profileTextsOf(container);
    if (!container)
        co_return;
    const QString message = t->text(key, params);
    const auto toasts = container->read(inAppNotificationControllerProvider);
    if (success)
        toasts->showSuccessToast(message);
    else
        toasts->showErrorToast(message);
}

QCoro::Task<ProfileResult<>> ProfilesNotifier::deleteProfile(ProfileEntity profile)
{
    QPointer<ProfilesNotifier> self(this);
    const ProfileResult<> result = co_await remove(std::move(profile));
    // A failed deletion returns without a toast, and so does one whose notifier died meanwhile;
    // errors are left to the caller.
    if (!result || !self)
        co_return result;
    const QVariantMap none;
    const QString key = QStringLiteral("pages.profiles.msg.delete.success");
    co_await showToast(true, key, none);
    co_return result;
}

QCoro::Task<int> ProfilesNotifier::deleteProfiles(std::vector<ProfileEntity> profiles)
{
    QPointer<ProfilesNotifier> self(this);
    // Non-active profiles go first, in their given order. By the time the active one is deleted,
    // the others that were deleted successfully can no longer be chosen as the store's new active
    // profile.
    std::stable_partition(profiles.begin(), profiles.end(), [](const ProfileEntity &p) { return !p.active(); });
    int deleted = 0;
    for (const ProfileEntity &profile : profiles) {
        // If the notifier dies mid-way, the count so far is returned with no toast.
        if (!self)
            co_return deleted;
        const ProfileResult<> result = co_await remove(profile);
        if (result)
            ++deleted;
    }
    if (!self)
        co_return deleted;
    const int total = static_cast<int>(profiles.size());
    // Example: three profiles with two deleted give the bulkPartial error toast with deleted 2 and
    // total 3. An empty list gives 0 of 0, and so the bulkSuccess toast with count 0.
    if (deleted == total) {
        const QVariantMap params{{QStringLiteral("count"), deleted}};
        const QString key = QStringLiteral("pages.profiles.msg.delete.bulkSuccess");
        co_await showToast(true, key, params);
    } else {
        const QVariantMap params{{QStringLiteral("deleted"), deleted}, {QStringLiteral("total"), total}};
        const QString key = QStringLiteral("pages.profiles.msg.delete.bulkPartial");
        co_await showToast(false, key, params);
    }
    co_return deleted;
}

QCoro::Task<ProfileResult<>> ProfilesNotifier::togglePin(ProfileEntity profile)
{
    // The new pin state is the opposite of the profile as passed in, not as it is currently
    // stored.
    const bool pinned = !profile.pinned();
    loggy().debug(QStringLiteral("toggling pin for profile: [%1] -> %2").arg(profile.id(), boolText(pinned)));
    const auto repository = co_await profileRepositoryOf(m_container);
    if (!repository)
        co_return std::unexpected(repository.error());
    const ProfileResult<> result = co_await repository->repository->setPinned(profile.id(), pinned);
    if (!result)
        loggy().warning(QStringLiteral("failed to toggle pin for [%1]").arg(profile.id()), result.error().toString());
    co_return result;
}

QCoro::Task<ProfileResult<QString>> ProfilesNotifier::generateConfig(ProfileEntity profile)
{
    const auto repository = co_await profileRepositoryOf(m_container);
    if (!repository)
        co_return std::unexpected(repository.error());
    ProfileResult<QString> result = co_await repository->repository->generateConfig(profile.id());
    if (!result)
        loggy().warning(QStringLiteral("error generating config"), result.error().toString());
    co_return result;
}

QCoro::Task<ProfileResult<std::vector<InactiveEntry>>> ProfilesNotifier::findInactive()
{
    const QPointer<ProviderContainer> container = m_container;
    const auto repository = co_await profileRepositoryOf(container);
    if (!repository)
        co_return std::unexpected(repository.error());
    Stream<ProfileResult<ProfileList>> stream = repository->repository->watchAll();
    const ProfileResult<ProfileList> listed = co_await firstProfileList(std::move(stream));
    if (!listed)
        co_return std::unexpected(listed.error());
    // Losing the container after the list read ends the search with an empty, successful result.
    if (!container)
        co_return std::vector<InactiveEntry>{};
    // An unreadable store gives no failing entries; expiry and traffic still count.
    ForegroundProfilesUpdateNotifier::FailingSince failing;
    const ProviderResult<PreferencesStore> store = co_await container->future(sharedPreferencesProvider);
    if (store)
        failing = ForegroundProfilesUpdateNotifier::readFailingSince(*store);
    if (!container)
        co_return std::vector<InactiveEntry>{};
    // An empty clock falls back to the system time. The same `now` drives both the expiry test and
    // the 72-hour check.
    const WallClock clock = container->read(profilesUpdateClockProvider);
    co_return findInactiveProfiles(listed->profiles, failing, clock ? clock() : std::chrono::system_clock::now());
}

const Provider<std::shared_ptr<ProfilesNotifier>> profilesNotifierProvider(
    QStringLiteral("profilesNotifierProvider"), Lifetime::autoDispose, [](Ref &ref) {
        // Watching the sort provider means a sort change rebuilds this provider, giving a new
        // notifier whose subscription uses the new order.
        const ProfilesSortChoice sort = ref.watch(profilesSortNotifierProvider)->state();
        auto notifier = makeNotifier<ProfilesNotifier>(ref.container(), sort);
        // A weak pointer, so the dispose hook does not keep the notifier alive. start runs only
        // after the hook is registered.
        std::weak_ptr<ProfilesNotifier> weak = notifier;
        ref.onDispose([weak] {
            if (auto live = weak.lock())
                live->dispose();
        });
        notifier->start();
        return notifier;
    });

} // namespace wendrake
