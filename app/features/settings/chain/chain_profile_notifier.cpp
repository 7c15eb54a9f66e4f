/*
 * Resolves the profile a chain hop runs. build waits first for the active profile and then, if the
 * hop's option stores an id, for that id's lookup in the profile repository. When the option is
 * empty, or the id finds nothing, it falls back to the active profile and stores that profile's
 * id. Any error from the active profile, the repository or the lookup becomes the provider's error
 * state instead of a value.
 */
#include "features/settings/chain/chain_profile_notifier.h"

#include "core/crash/uncaught_error_hooks.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"

namespace wendrake {

namespace {

// unblocker maps to its own option; the other type, extraSecurity, maps to the extra-security one.
const PreferencesProvider<std::optional<QString>> &idOption(ChainType type)
{
    return type == ChainType::unblocker ? ConfigOptions::unblockerProfileId : ConfigOptions::extraSecurityProfileId;
}

// The write is not waited for; the option's change builds the hop again.
void storeId(Ref &ref, ChainType type, const std::optional<ProfileEntity> &active)
{
    // With no active profile the stored id becomes none.
    std::optional<QString> id;
    if (active)
        id = active->id();
    launchDetached(ref.read(idOption(type))->update(id));
}

} // namespace

QCoro::Task<ProviderResult<std::optional<ProfileEntity>>> ChainProfileNotifier::build(Ref ref, ChainType type)
{
    // Watched for its changes, awaited for its first value.
    ref.watch(activeProfileProvider);
    const ProviderResult<std::optional<ProfileEntity>> active = co_await ref.future(activeProfileProvider);
    if (!active)
        co_return std::unexpected(active.error());
    // A rebuild during the await makes this run stale, so it ends with an error rather than write
    // the option.
    if (!ref.mounted())
        co_return std::unexpected(ProviderError{QStringLiteral("the chain profile was rebuilt")});

    const std::optional<QString> stored = ref.watch(idOption(type))->state();
    if (!stored) {
        // The first build for a hop adopts the active profile and stores its id. The option change
        // that follows triggers a new build, which then takes the lookup path.
        storeId(ref, type, *active);
        co_return *active;
    }

    const ProviderResult<ProfileRepositoryHandle> handle = co_await ref.future(profileRepositoryProvider);
    if (!handle)
        co_return std::unexpected(handle.error());
    const ProfileResult<std::optional<ProfileEntity>> found = co_await handle->repository->getById(*stored);
    if (!found)
        co_return std::unexpected(ProviderError{found.error().toString()});
    if (*found)
        co_return **found;
    // The id is stored only while this build is still mounted; the active profile is returned in
    // both cases.
    if (ref.mounted())
        storeId(ref, type, *active);
    co_return *active;
}

const AsyncFamilyProvider<std::optional<ProfileEntity>, ChainType> chainProfileNotifierProvider(
    QStringLiteral("chainProfileNotifierProvider"), Lifetime::keepAlive,
    [](Ref ref, ChainType type) { return ChainProfileNotifier::build(std::move(ref), type); });

} // namespace wendrake
