/*
 * Wraps the profiles-sort preference. Its stateChanged is relayed as this notifier's own, and new
 * choices are written back through update, so state() always reads the preference.
 */
#include "features/profile/notifier/profiles_sort_notifier.h"

namespace wendrake {

ProfilesSortNotifier::ProfilesSortNotifier(std::shared_ptr<Preference> preference) : m_preference(std::move(preference))
{
    connect(m_preference.get(), &Notifier::stateChanged, this, &Notifier::stateChanged);
}

QCoro::Task<void> ProfilesSortNotifier::changeSort(ProfilesSort by)
{
    // For example, changeSort(name) stores {name, ascending}; any other key stores descending.
    const ProfilesSortChoice next{by, by == ProfilesSort::name ? SortMode::ascending : SortMode::descending};
    co_await m_preference->update(next);
}

QCoro::Task<void> ProfilesSortNotifier::toggleMode()
{
    // Reads the current choice and flips only its mode; the key stays.
    ProfilesSortChoice next = m_preference->state();
    next.mode = next.mode == SortMode::ascending ? SortMode::descending : SortMode::ascending;
    co_await m_preference->update(next);
}

const Provider<std::shared_ptr<ProfilesSortNotifier>> profilesSortNotifierProvider(
    QStringLiteral("profilesSortNotifierProvider"), Lifetime::autoDispose,
    [](Ref &ref) { return makeNotifier<ProfilesSortNotifier>(ref.watch(Preferences::profilesSort)); });

} // namespace wendrake
