#include "features/profile/notifier/profiles_sort_notifier.h"

#include "core/crash/uncaught_error_hooks.h"

namespace wendrake {

ProfilesSortNotifier::ProfilesSortNotifier(Preference preference) : m_preference(std::move(preference))
{
    // The same notifier lives on across writes: views follow it through its own signal.
    connect(m_preference.get(), &Notifier::stateChanged, this, &Notifier::stateChanged);
}

QCoro::Task<void> ProfilesSortNotifier::changeSort(ProfilesSort by)
{
    const ProfilesSortChoice next{by, by == ProfilesSort::name ? SortMode::ascending : SortMode::descending};
    return m_preference->update(next);
}

QCoro::Task<void> ProfilesSortNotifier::toggleMode()
{
    ProfilesSortChoice next = m_preference->state();
    next.mode = next.mode == SortMode::ascending ? SortMode::descending : SortMode::ascending;
    return m_preference->update(next);
}

void ProfilesSortNotifier::changeSortByName(const QString &by)
{
    if (const auto sort = profilesSortFromName(by))
        launchDetached(changeSort(*sort));
}

void ProfilesSortNotifier::toggle()
{
    launchDetached(toggleMode());
}

const Provider<std::shared_ptr<ProfilesSortNotifier>> profilesSortNotifierProvider(
    QStringLiteral("profilesSortNotifierProvider"), Lifetime::autoDispose,
    [](Ref &ref) { return makeNotifier<ProfilesSortNotifier>(ref.watch(Preferences::profilesSort)); });

} // namespace wendrake
