/*
 * Backs the sort dialog. setContainer attaches to the profiles-sort notifier, rows turns its
 * current choice into one map per sort key, and tap either flips the mode of the selected key or
 * switches to another key. rowsChanged fires on language, notifier-state and container changes, so
 * the list is rebuilt each time.
 */
#include "sort_profiles_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"

namespace wendrake {

namespace {
// Sets the dialog's row order; tap indexes into this array, so row 0 is last update and row 1 is
// name.
constexpr ProfilesSort kSortRows[] = {ProfilesSort::lastUpdate, ProfilesSort::name};
}

SortProfilesModel::SortProfilesModel(QObject *parent) : QObject(parent)
{
    connect(L10n::instance(), &L10n::changed, this, &SortProfilesModel::rowsChanged);
}

void SortProfilesModel::setContainer(QObject *container)
{
    auto *providers = qobject_cast<ProviderContainer *>(container);
    // Setting the same container again returns early, so connections are not made twice.
    if (providers == m_container)
        return;
    // The old notifier's connections and the listen subscription are dropped first, so a previous
    // container's state changes stop reaching this model.
    if (m_sort)
        disconnect(m_sort.get(), nullptr, this, nullptr);
    m_keep = {};
    m_sort.reset();
    m_container = providers;
    if (providers) {
        // Kept while the dialog is open.
        m_keep = providers->listen(profilesSortNotifierProvider, [](const auto &, const auto &) {});
        m_sort = providers->read(profilesSortNotifierProvider);
        connect(m_sort.get(), &Notifier::stateChanged, this, &SortProfilesModel::rowsChanged);
    }
    emit containerChanged();
    emit rowsChanged();
}

QVariantList SortProfilesModel::rows() const
{
    if (!m_sort)
        return {};
    const Translations &t = L10n::instance()->translations();
    // Only the selected row gets a direction label; the others get an empty string.
    const ProfilesSortChoice current = m_sort->state();
    QVariantList out;
    for (const ProfilesSort sort : kSortRows) {
        const bool selected = sort == current.by;
        out << QVariantMap{
            {QStringLiteral("key"), profilesSortName(sort)},
            {QStringLiteral("label"), present(sort, t)},
            {QStringLiteral("symbol"), sort == ProfilesSort::name ? QStringLiteral("sortByAlpha") : QStringLiteral("history")},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("direction"), selected ? directionLabel(sort, t, current.mode) : QString()},
        };
    }
    return out;
}

void SortProfilesModel::tap(int row)
{
    // Out-of-range rows and a model with no notifier are ignored.
    if (!m_sort || row < 0 || row >= int(std::size(kSortRows)))
        return;
    const ProfilesSort sort = kSortRows[row];
    // The notifier calls run detached, and the new state reaches the dialog through the
    // stateChanged connection.
    if (sort == m_sort->state().by)
        launchDetached(m_sort->toggleMode());
    else
        launchDetached(m_sort->changeSort(sort));
}

} // namespace wendrake
