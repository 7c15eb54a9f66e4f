/*
 * Stores keep-top choices in a profile's user override and reconnects when that profile is the
 * active one. Each setter copies the current override, or a default one, changes its keep-top
 * fields and passes it to save. save writes the override through the profile repository and then
 * reconnects the active profile with the updated entity. choose drives the whole flow: it counts
 * the profile's proxies per country, shows the keep-top dialog, and then either saves the answer
 * or, for a keep of 0, hands over to pick. pick shows the keep-tags dialog and saves the chosen
 * tags, and across every await these coroutines recheck this object and the container through
 * QPointer.
 */
#include "features/proxy/keep_top/keep_top_notifier.h"

#include "core/dialog/dialog_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/keep_top/keep_top_choices.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/overview/proxies_overview_notifier.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace wendrake {

namespace {

Logger &log()
{
    return appLogger(QStringLiteral("KeepTopNotifier"));
}

UserOverride overrideOf(const ProfileEntity &profile)
{
    // A profile without an override starts from a default one, so the setters never need a null
    // check.
    return profile.userOverride().value_or(UserOverride{});
}

} // namespace

// Returns the code's place in the popular list, or the list's size for any other code, so unlisted
// codes sort after the popular ones.
int popularCountryRank(const QString &code)
{
    static const QStringList popular{QStringLiteral("DE"), QStringLiteral("GB"), QStringLiteral("FR"),
                                     QStringLiteral("US"), QStringLiteral("CA"), QStringLiteral("NL"),
                                     QStringLiteral("TR")};
    const auto at = popular.indexOf(code);
    return at < 0 ? int(popular.size()) : int(at);
}

KeepTopNotifier::KeepTopNotifier(ProviderContainer &container) : m_container(&container) {}

// Setting keep-top clears keepTags, so hand-picked tags and keep-top are not in force at the same
// time; quick and countries change only when they are given.
QCoro::Task<void> KeepTopNotifier::set(ProfileEntity profile, int keep, std::optional<bool> quick,
                                       std::optional<QStringList> countries)
{
    UserOverride changed = overrideOf(profile);
    changed.keepTop = keep;
    if (quick)
        changed.keepTopQuick = *quick;
    if (countries)
        changed.keepTopCountries = *countries;
    changed.keepTags.reset();
    return save(std::move(profile), std::move(changed));
}

// Only keepTags changes here; keepTop keeps its value.
QCoro::Task<void> KeepTopNotifier::setTags(ProfileEntity profile, QStringList tags)
{
    UserOverride changed = overrideOf(profile);
    changed.keepTags = std::move(tags);
    return save(std::move(profile), std::move(changed));
}

// Repeats are dropped first, so a single append or removeAll leaves the tag in the list once or
// not at all; when it is already in the wanted state, a finished task is returned and nothing is
// saved or reconnected.
QCoro::Task<void> KeepTopNotifier::setPinned(ProfileEntity profile, QString tag, bool pinned)
{
    QStringList list = KeepTopProfile::keepTopPinned(profile);
    list.removeDuplicates();
    const bool present = list.contains(tag);
    if (present == pinned)
        return []() -> QCoro::Task<void> { co_return; }();
    if (pinned)
        list.append(tag);
    else
        list.removeAll(tag);
    UserOverride changed = overrideOf(profile);
    changed.keepTopPinned = std::move(list);
    return save(std::move(profile), std::move(changed));
}

QCoro::Task<void> KeepTopNotifier::wakeAll(ProfileEntity profile)
{
    UserOverride changed = overrideOf(profile);
    // -1 is read elsewhere as using all proxies; the tags are cleared as well so that none stays
    // asleep.
    changed.keepTop = -1;
    changed.keepTags.reset();
    return save(std::move(profile), std::move(changed));
}

// Saves the override unchanged, which still reconnects the active profile with it.
QCoro::Task<void> KeepTopNotifier::restore(ProfileEntity profile)
{
    UserOverride same = overrideOf(profile);
    return save(std::move(profile), std::move(same));
}

// Like wakeAll, but nothing is stored: only the running connection is rebuilt with the all-awake
// override, and a later reconnectStored returns to what is saved.
QCoro::Task<void> KeepTopNotifier::wakeUnsaved(ProfileEntity profile)
{
    UserOverride awake = overrideOf(profile);
    awake.keepTop = -1;
    awake.keepTags.reset();
    return reconnectActive(std::move(profile), std::move(awake));
}

QCoro::Task<void> KeepTopNotifier::reconnectStored(ProfileEntity profile)
{
    return reconnectActive(std::move(profile), std::nullopt);
}

QCoro::Task<void> KeepTopNotifier::reconnectActive(ProfileEntity profile, std::optional<UserOverride> userOverride)
{
    // The container is held by QPointer and checked again after each await, because it may be gone
    // by then; a profile that is not the active one is never reconnected.
    QPointer<ProviderContainer> container = m_container;
    if (!container)
        co_return;
    const auto active = co_await container->future(activeProfileProvider);
    if (!container || !active || !*active || (*active)->id() != profile.id())
        co_return;
    // The stored profile, with the given override in place of its own when there is one.
    ProfileEntity target = **active;
    if (userOverride) {
        ProfileEntity::Changes changes;
        changes.userOverride = std::optional<UserOverride>(*userOverride);
        target = target.copyWith(changes);
    }
    co_await container->read(connectionNotifierProvider)->reconnect(target);
}

QCoro::Task<void> KeepTopNotifier::save(ProfileEntity profile, UserOverride userOverride)
{
    QPointer<ProviderContainer> container = m_container;
    if (!container)
        co_return;
    ProfileEntity::Changes changes;
    changes.userOverride = std::optional<UserOverride>(userOverride);
    // The updated entity is built before any await, so the reconnect uses exactly the override
    // just written.
    const ProfileEntity updated = profile.copyWith(changes);
    const auto handle = co_await container->future(profileRepositoryProvider);
    // A failure to get the repository or to store the override is logged and ends the task without
    // any reconnect.
    if (!handle) {
        log().warning(QStringLiteral("could not save keep top for the profile: ") + handle.error().message);
        co_return;
    }
    const auto stored = co_await handle->repository->setUserOverride(profile.id(), userOverride);
    if (!stored) {
        log().warning(QStringLiteral("could not save keep top for the profile: ") + stored.error().toString());
        co_return;
    }
    // The container may have gone while the override was being stored.
    if (!container)
        co_return;
    const auto active = co_await container->future(activeProfileProvider);
    if (!container || !active || !*active || (*active)->id() != profile.id())
        co_return;
    co_await container->read(connectionNotifierProvider)->reconnect(updated);
}

// Gives a finished task with no proxies when the container is gone, and one holding the error text
// when the profile's file cannot be resolved.
QCoro::Task<ProfileProxiesResult> KeepTopNotifier::proxiesOf(const ProfileEntity &profile)
{
    if (!m_container)
        return []() -> QCoro::Task<ProfileProxiesResult> { co_return std::vector<ProfileProxy>(); }();
    const auto file = m_container->read(profilePathResolverProvider)->file(profile.id());
    if (!file) {
        const QString error = file.error().toString();
        return [](QString e) -> QCoro::Task<ProfileProxiesResult> { co_return std::unexpected(e); }(error);
    }
    return readProfileProxies(*file);
}

// Returns the error text when the proxies can't be read, and false when there are none, when the
// dialog is dismissed or when nothing is chosen; it returns true once the tags are saved.
QCoro::Task<std::expected<bool, QString>> KeepTopNotifier::pick(ProfileEntity profile)
{
    QPointer<KeepTopNotifier> self(this);
    const ProfileProxiesResult proxies = co_await proxiesOf(profile);
    if (!proxies)
        co_return std::unexpected(proxies.error());
    if (proxies->empty() || !self || !self->m_container)
        co_return false;
    // A shown dialog keeps its model until the view is gone; one never shown goes here.
    const QPointer<KeepTagsModel> model = makeKeepTagsModel(*self->m_container, profile, *proxies).release();
    const auto dialogs = self->m_container->read(dialogNotifierProvider);
    const std::optional<QStringList> tags = co_await dialogs->showKeepTags(model.data());
    // An empty list counts as no choice, so it never saves an empty keepTags.
    const bool chose = tags && !tags->isEmpty();
    if (model) {
        // close is told whether tags were chosen; a model that no view took as its child is
        // deleted here.
        model->close(chose);
        if (!model->parent())
            delete model.data();
    }
    if (!chose || !self)
        co_return false;
    co_await self->setTags(std::move(profile), *tags);
    co_return true;
}

// Counts the profile's proxies per country and sorts the counts for the keep-top dialog.
QCoro::Task<std::expected<KeepTopNotifier::CountryCounts, QString>> KeepTopNotifier::countries(ProfileEntity profile)
{
    QPointer<KeepTopNotifier> self(this);
    const ProfileProxiesResult proxies = co_await proxiesOf(profile);
    if (!proxies)
        co_return std::unexpected(proxies.error());
    if (!self || !self->m_container)
        co_return CountryCounts();
    QHash<QString, const qcore::OutboundInfo *> live;
    // Only a page that is open has live outbounds; nothing is subscribed for this.
    const auto group = self->m_container->exists(proxiesOverviewNotifierProvider)
                           ? self->m_container->read(proxiesOverviewNotifierProvider)->group()
                           : nullptr;
    if (group)
        for (const auto &outbound : group->items())
            live.insert(QString::fromStdString(outbound.tag()), &outbound);
    QHash<QString, int> counts;
    for (const auto &proxy : *proxies) {
        std::optional<QString> country;
        // A live outbound's country wins over the one countryOf reads from the tag, but only if it
        // is two letters after upper-casing; proxies with neither are not counted.
        if (const auto *outbound = live.value(proxy.tag)) {
            const QString code = QString::fromStdString(outbound->ipinfo().country_code()).toUpper();
            if (code.size() == 2)
                country = code;
        }
        if (!country)
            country = countryOf(proxy.tag);
        if (country)
            ++counts[*country];
    }
    CountryCounts out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.emplace_back(it.key(), it.value());
    // Most proxies first, then by popular rank, then by code. Example: DE 3, JP 3 and US 1 sort as
    // DE (rank 0), JP (unranked), US.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        const int ra = popularCountryRank(a.first), rb = popularCountryRank(b.first);
        if (ra != rb)
            return ra < rb;
        return a.first < b.first;
    });
    co_return out;
}

QCoro::Task<void> KeepTopNotifier::choose(ProfileEntity profile, int count)
{
    QPointer<KeepTopNotifier> self(this);
    // The preselect, the quick flag (true when unset) and the chosen countries are read before any
    // await.
    const UserOverride current = overrideOf(profile);
    const int keep = keepTopPreselect(KeepTopProfile::keepTop(profile), count);
    const bool quick = current.keepTopQuick.value_or(true);
    const QStringList chosen = current.keepTopCountries.value_or(QStringList());
    const auto list = co_await countries(profile);
    if (!self || !self->m_container)
        co_return;
    // A failure to count or to pick is thrown as runtime_error; a dismissed dialog just ends the
    // task.
    if (!list)
        throw std::runtime_error(list.error().toStdString());
    const auto dialogs = self->m_container->read(dialogNotifierProvider);
    const std::optional<KeepTopAnswer> answer = co_await dialogs->showKeepTop(*list, count, chosen, keep, quick);
    if (!answer || !self)
        co_return;
    // A keep of 0 from the dialog means picking the tags by hand instead of saving a keep value.
    if (answer->keep == 0) {
        const auto picked = co_await self->pick(std::move(profile));
        if (!picked)
            throw std::runtime_error(picked.error().toStdString());
        co_return;
    }
    const std::optional<bool> quickAnswer = answer->quick;
    const std::optional<QStringList> countriesAnswer = answer->countries;
    co_await self->set(std::move(profile), answer->keep, quickAnswer, countriesAnswer);
}

// One notifier lives on for the container's life and is made over the container it is read from.
const Provider<std::shared_ptr<KeepTopNotifier>> keepTopNotifierProvider(
    QStringLiteral("keepTopNotifierProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return makeNotifier<KeepTopNotifier>(ref.container()); });

} // namespace wendrake
