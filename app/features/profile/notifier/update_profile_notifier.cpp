/*
 * Downloads one remote profile again, with one notifier per profile id through a family provider.
 * updateProfile refuses to overlap with itself, sets loading, awaits download, and records data or
 * error. For a failed single update it shows the failure. It then starts a single-shot timer that
 * resets the state to data none. download upserts through the repository, and on success
 * reconnectIfActive reconnects when the updated profile is the active one.
 */
#include "features/profile/notifier/update_profile_notifier.h"

#include "core/haptic/haptic_service.h"
#include "core/localization/translations.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_action_host.h"

namespace wendrake {

using namespace std::chrono_literals;

UpdateProfileNotifier::UpdateProfileNotifier(ProviderContainer &container, QString id)
    : m_container(&container), m_id(std::move(id))
{
    // One shot of resetDelay (2000 ms): two seconds after an update finishes, the state returns to
    // rest.
    m_reset.setSingleShot(true);
    m_reset.setInterval(resetDelay);
    connect(&m_reset, &QTimer::timeout, this, [this] { setState(ProfileActionState::data(std::nullopt)); });
}

void UpdateProfileNotifier::setState(ProfileActionState next)
{
    m_state = std::move(next);
    emit stateChanged();
}

QCoro::Task<bool> UpdateProfileNotifier::updateProfile(RemoteProfileEntity profile, bool isBulk)
{
    if (m_state.isLoading())
        co_return false;
    // Stopping the timer first keeps a reset left pending by the previous update from overwriting
    // the new loading state.
    m_reset.stop();
    setState(ProfileActionState::loading());
    QPointer<UpdateProfileNotifier> self(this);
    if (!isBulk && m_container)
        m_container->read(hapticServiceProvider)->lightImpact();

    const ProfileResult<> result = co_await download(std::move(profile));
    // Returns true even after destruction, because the call was accepted rather than ignored.
    if (!self)
        co_return true;
    setState(result ? ProfileActionState::data(std::monostate{}) : ProfileActionState::error(result.error()));

    // Only a failed non-bulk update shows a dialog.
    if (!result && !isBulk && m_container) {
        const QPointer<ProviderContainer> container = m_container;
        const auto t = co_await profileTextsOf(container);
        if (!self || !container)
            co_return true;
        co_await showProfileFailure(container->read(profileActionHostProvider), *t, result.error(),
                                    t->pages.profiles.msg.update.failure());
        if (!self)
            co_return true;
    }
    // The timer starts after success and after failure alike, once any dialog await has returned.
    m_reset.start();
    co_return true;
}

QCoro::Task<ProfileResult<>> UpdateProfileNotifier::download(RemoteProfileEntity profile)
{
    QPointer<UpdateProfileNotifier> self(this);
    const auto repository = co_await profileRepositoryOf(m_container);
    if (!repository)
        co_return std::unexpected(repository.error());
    ProfileResult<> result;
    try {
        // Nobody cancels an update; the token only spares the parser making its own.
        const std::shared_ptr<CancelToken> token = CancelToken::create();
        // An empty OnRetry, so no retry progress is reported for an update.
        const OnRetry noRetry;
        result = co_await repository->repository->upsertRemote(profile.url, std::nullopt, token, false, noRetry);
    } catch (...) {
        result = std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
    }
    // If the notifier was destroyed, the result is returned without logging or reconnect.
    if (!self)
        co_return result;
    if (!result) {
        loggy().warning(QStringLiteral("failed to update profile"), result.error().toString());
        co_return result;
    }
    loggy().info(QStringLiteral("successfully updated profile"));
    co_await reconnectIfActive(repository->repository, profile.id);
    co_return result;
}

// Returns early in four cases: the container is gone, the active-profile provider failed, there is
// no active profile, or its id differs from the one updated.
QCoro::Task<void> UpdateProfileNotifier::reconnectIfActive(std::shared_ptr<ProfileRepository> repository, QString id)
{
    const QPointer<ProviderContainer> container = m_container;
    if (!container)
        co_return;
    const ProviderResult<std::optional<ProfileEntity>> active = co_await container->future(activeProfileProvider);
    if (!container || !active || !*active || (*active)->id() != id)
        co_return;
    // The connection gets the profile as stored after this update, not the entity it started from.
    std::optional<ProfileEntity> updated = **active;
    // If the lookup fails or finds nothing, the active entity is used instead.
    const ProfileResult<std::optional<ProfileEntity>> stored = co_await repository->getById(id);
    if (stored && *stored)
        updated = **stored;
    if (!container)
        co_return;
    co_await container->read(profileActionHostProvider)->reconnect(*updated);
}

// Family keyed by profile id and disposed 60 seconds after its last listener leaves. The dispose
// hook holds only a weak_ptr and stops the reset timer.
const FamilyProvider<std::shared_ptr<UpdateProfileNotifier>, QString> updateProfileNotifierProvider(
    QStringLiteral("updateProfileNotifierProvider"), Lifetime::autoDispose, [](Ref &ref, const QString &id) {
        ref.disposeDelay(60s);
        auto notifier = makeNotifier<UpdateProfileNotifier>(ref.container(), id);
        ref.onDispose([n = std::weak_ptr<UpdateProfileNotifier>(notifier)] {
            if (const auto live = n.lock())
                live->dispose();
        });
        return notifier;
    });

} // namespace wendrake
