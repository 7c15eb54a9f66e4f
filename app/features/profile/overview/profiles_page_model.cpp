/*
 * Backs the QML profiles page. It follows the ProfilesNotifier from the provider container and
 * rebuilds the tile rows when the notifier's state, the language, a profile's update state or a
 * tile's selecting flag changes. rebuildRows turns each profile into a ProfileTileRow and hands
 * the list to the ProfilesListModel, which diffs it; the loading flag and the error text are
 * published separately. Slots called by tiles and the toolbar start detached coroutines that copy
 * the notifier and guard `this` with a QPointer, since the page can be destroyed while a dialog or
 * repository call is pending.
 */
#include "profiles_page_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/bottom_sheets_notifier.h"
#include "core/dialog/dialog_notifier.h"
#include "core/failure/error_presenter.h"
#include "core/localization/l10n.h"
#include "core/localization/translations.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/router/app_router.h"
#include "core/router/breakpoint.h"
#include "features/app/router/router_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/update_profile_notifier.h"
#include "features/profile/overview/profiles_notifier.h"
#include "features/profile/widget/profile_tile_texts.h"
#include "features/profile/worker/foreground_profiles_update_notifier.h"
#include "utils/link_parser.h"

#include <QTimer>

namespace wendrake {

namespace {

Logger &pageLog()
{
    return appLogger(QStringLiteral("ProfilesPage"));
}

QString updateStateOf(const ProfileActionState &state)
{
    // Checked in this order, so loading outranks an error, and an error outranks a finished
    // result. A state holding a value with no result in it counts as idle.
    if (state.isLoading())
        return QStringLiteral("updating");
    if (state.hasError())
        return QStringLiteral("failed");
    if (state.value() && state.value()->has_value())
        return QStringLiteral("succeeded");
    return QStringLiteral("idle");
}

ProfileTileRow rowOf(const ProfileEntity &profile, const Translations &t, std::chrono::system_clock::time_point now)
{
    ProfileTileRow row;
    row.id = profile.id();
    row.name = profile.name();
    row.active = profile.active();
    row.pinned = profile.pinned();
    row.titleLabel = t.text(profile.active() ? QStringLiteral("pages.profiles.activeProfileName")
                                             : QStringLiteral("pages.profiles.nonActiveProfileName"),
                            {{QStringLiteral("name"), profile.name()}});
    // Local profiles, and remote ones without subscription info, keep the defaults: no
    // subscription block, ratio 0 and empty texts.
    if (const RemoteProfileEntity *remote = profile.asRemote()) {
        row.remote = true;
        if (remote->subInfo) {
            const SubscriptionInfo &info = *remote->subInfo;
            row.showSubscription = true;
            row.ratio = info.ratio();
            row.trafficText = trafficText(info);
            row.trafficLabel = trafficLabel(info, t);
            // `now` is passed in so every row in one rebuild measures remaining time against the
            // same instant.
            const RemainingText remaining = remainingText(info, now, t);
            row.remainingText = remaining.text;
            row.remainingError = remaining.error;
        }
    }
    return row;
}

// The share dialog's loader: the notifier's configuration, or its short failure text.
QCoro::Task<std::expected<QString, QString>> loadConfig(std::shared_ptr<ProfilesNotifier> notifier,
                                                        ProfileEntity profile)
{
    const ProfileResult<QString> config = co_await notifier->generateConfig(std::move(profile));
    // Failures reach the dialog as the short translated error text, not as the raw failure.
    if (!config)
        co_return std::unexpected(ErrorPresenter::presentShortError(L10n::instance()->translations(),
                                                                    Error(config.error())));
    co_return *config;
}

} // namespace

ProfilesPageModel::ProfilesPageModel(QObject *parent) : QObject(parent)
{
    // Row texts come from the translations, so a language change rebuilds every row.
    connect(L10n::instance(), &L10n::changed, this, &ProfilesPageModel::rebuildRows);
}

ProfilesPageModel::~ProfilesPageModel()
{
    disconnect(m_notifierConnection);
}

QObject *ProfilesPageModel::container() const
{
    return m_container.data();
}

void ProfilesPageModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    // Setting the same container again keeps the existing subscriptions.
    if (typed == m_container)
        return;
    m_container = typed;
    // The previous container's listeners are released before any new ones are made. With a null
    // container, the page is left with none.
    m_notifierSubscription = Subscription();
    m_anyProfileSubscription = Subscription();
    m_updateSubscriptions.clear();
    emit containerChanged();
    if (!m_container)
        return;
    m_notifierSubscription = m_container->listen(
        profilesNotifierProvider,
        [this](const auto &, const std::shared_ptr<ProfilesNotifier> &next) {
            // Only a different notifier instance is followed, so a repeated notification of the
            // same one causes no rebuild.
            if (next != m_notifier)
                follow(next);
        },
        true);
    // The last profile gone: nothing is left to show here.
    m_anyProfileSubscription =
        m_container->listen(hasAnyProfileProvider, [this](const auto &, const AsyncValue<bool> &next) {
            // Acts only on a loaded `false`. Loading, an error with no value, or `true` all leave
            // the page where it is.
            if (next.isLoading() || !next.value() || *next.value() || !m_container)
                return;
            m_container->read(routerNotifierProvider)->goNamed(QStringLiteral("home"));
        });
}

void ProfilesPageModel::follow(std::shared_ptr<ProfilesNotifier> notifier)
{
    // The connection to the previous notifier is cut first, so its late state changes cannot
    // overwrite rows built from the new one.
    disconnect(m_notifierConnection);
    m_notifier = std::move(notifier);
    if (m_notifier)
        m_notifierConnection =
            connect(m_notifier.get(), &Notifier::stateChanged, this, &ProfilesPageModel::rebuildRows);
    rebuildRows();
}

void ProfilesPageModel::rebuildRows()
{
    if (!m_notifier)
        return;
    const ProfilesNotifier::State &state = m_notifier->state();
    const Translations &t = L10n::instance()->translations();
    const bool loading = state.isLoading();
    const QString error =
        !loading && state.hasError() ? ErrorPresenter::presentShortError(t, Error(state.error()->message)) : QString();
    // Rows change only with a loaded list. While loading or on error, the previous rows stay on
    // screen and only the loading flag and error text change.
    if (!loading && state.value()) {
        m_profiles = *state.value();
        // Subscriptions are synced before the rows are built, so the update state of every remote
        // row listed here is followed.
        followUpdates();
        const auto now = std::chrono::system_clock::now();
        std::vector<ProfileTileRow> rows;
        rows.reserve(m_profiles.size());
        for (const ProfileEntity &profile : m_profiles) {
            ProfileTileRow row = rowOf(profile, t, now);
            if (row.remote && m_container)
                row.updateState = updateStateOf(m_container->read(updateProfileNotifierProvider(row.id))->state());
            row.selecting = m_selecting.contains(row.id);
            rows.push_back(std::move(row));
        }
        m_rows.setRows(std::move(rows));
    }
    // stateChanged fires only when the loading flag or the error text actually differs, not on
    // every rebuild.
    if (loading != m_loading || error != m_errorText) {
        m_loading = loading;
        m_errorText = error;
        emit stateChanged();
    }
}

void ProfilesPageModel::followUpdates()
{
    if (!m_container)
        return;
    // Rebuilt from the current profiles. Existing subscriptions are carried over by move and new
    // remote ids get one; entries for profiles that left the list are dropped along with the old
    // map.
    std::map<QString, Subscription> kept;
    for (const ProfileEntity &profile : m_profiles) {
        if (!profile.asRemote())
            continue;
        const QString id = profile.id();
        if (auto it = m_updateSubscriptions.find(id); it != m_updateSubscriptions.end()) {
            kept.emplace(id, std::move(it->second));
            continue;
        }
        // Every way of updating (menu, background, update-all) shows in the tile.
        kept.emplace(id, m_container->listen(updateProfileNotifierProvider(id),
                                             [self = QPointer<ProfilesPageModel>(this)](const auto &, const auto &) {
                                                 // Queued, so the rebuild runs from the event loop
                                                 // after the listener has returned rather than inside
                                                 // it.
                                                 if (self)
                                                     QMetaObject::invokeMethod(self.data(), &ProfilesPageModel::rebuildRows,
                                                                               Qt::QueuedConnection);
                                             }));
    }
    m_updateSubscriptions = std::move(kept);
}

std::optional<ProfileEntity> ProfilesPageModel::profileOf(const QString &id) const
{
    // Searches the last list the page received, so an id that has since left gives nullopt and
    // callers do nothing.
    for (const ProfileEntity &profile : m_profiles)
        if (profile.id() == id)
            return profile;
    return std::nullopt;
}

void ProfilesPageModel::setSelecting(const QString &id, bool selecting)
{
    // A request that matches the current flag is ignored, with no rebuild.
    if (selecting == m_selecting.contains(id))
        return;
    if (selecting)
        m_selecting.insert(id);
    else
        m_selecting.remove(id);
    rebuildRows();
}

void ProfilesPageModel::showError(const Error &error)
{
    if (!m_container)
        return;
    const QString text = ErrorPresenter::presentShortError(L10n::instance()->translations(), error);
    m_container->read(inAppNotificationControllerProvider)->showErrorToast(text);
}

void ProfilesPageModel::updateAll()
{
    if (m_container)
        launchDetached(m_container->read(foregroundProfilesUpdateNotifierProvider)->trigger());
}

void ProfilesPageModel::removeInactive()
{
    launchDetached(removeInactiveFlow());
}

void ProfilesPageModel::sort()
{
    if (m_container)
        launchDetached(m_container->read(dialogNotifierProvider)->showSortProfiles());
}

void ProfilesPageModel::addProfile()
{
    if (m_container)
        launchDetached(m_container->read(bottomSheetsNotifierProvider)->showAddProfile(std::nullopt, false));
}

void ProfilesPageModel::select(const QString &id)
{
    launchDetached(selectFlow(id));
}

void ProfilesPageModel::togglePin(const QString &id)
{
    launchDetached(togglePinFlow(id));
}

void ProfilesPageModel::update(const QString &id)
{
    const auto profile = profileOf(id);
    if (!m_container || !profile || !profile->asRemote())
        return;
    const auto updater = m_container->read(updateProfileNotifierProvider(id));
    // A profile that is already updating is not started again.
    if (updater->loading())
        return;
    launchDetached(updater->updateProfile(*profile->asRemote(), false));
}

void ProfilesPageModel::share(const QString &id)
{
    const auto profile = profileOf(id);
    if (!m_container || !m_notifier || !profile)
        return;
    std::optional<QString> link;
    if (const RemoteProfileEntity *remote = profile->asRemote()) {
        const QString made = LinkParser::generateSubShareLink(remote->url, remote->name);
        // Only a remote profile whose generated link is non-empty offers a link; otherwise the
        // dialog gets nullopt.
        if (!made.isEmpty())
            link = made;
    }
    // The loader keeps its own notifier and a copy of the profile. The configuration is generated
    // only when the dialog calls the loader, even if the page has moved on by then.
    DeferredText::Load loader = [notifier = m_notifier, p = *profile] { return loadConfig(notifier, p); };
    launchDetached(m_container->read(dialogNotifierProvider)->showShareProfile(profile->name(), link, loader));
}

void ProfilesPageModel::edit(const QString &id)
{
    if (!m_container)
        return;
    const auto router = m_container->read(routerNotifierProvider);
    // On the mobile breakpoint the current route is popped before the details open. An unknown
    // breakpoint counts as not mobile.
    if (m_container->read(isMobileBreakpointProvider).value_or(false))
        router->pop();
    router->goNamed(QStringLiteral("profileDetails"), {{QStringLiteral("id"), id}});
}

void ProfilesPageModel::remove(const QString &id)
{
    launchDetached(removeFlow(id));
}

QCoro::Task<void> ProfilesPageModel::selectFlow(QString id)
{
    QPointer<ProfilesPageModel> self(this);
    const auto notifier = m_notifier;
    // A profile that is already being selected is ignored, so repeated taps start only one switch.
    if (!m_container || !notifier || m_selecting.contains(id))
        co_return;
    setSelecting(id, true);
    const auto router = m_container->read(routerNotifierProvider);
    // The page is left at once, going back or going home if there is nothing to pop, before the
    // switch is awaited.
    if (!router->pop())
        router->goNamed(QStringLiteral("home"));
    // The local copy of the notifier keeps it alive across the await, even if the page follows a
    // new one meanwhile.
    const ProfileResult<> result = co_await notifier->selectActiveProfile(id);
    if (!self)
        co_return;
    setSelecting(id, false);
    // After the next frame, as the tile would.
    QTimer::singleShot(0, this, [self, result, router] {
        if (!self)
            return;
        if (result)
            router->pop();
        else
            self->showError(Error(result.error()));
    });
}

QCoro::Task<void> ProfilesPageModel::togglePinFlow(QString id)
{
    QPointer<ProfilesPageModel> self(this);
    const auto notifier = m_notifier;
    const auto profile = profileOf(id);
    if (!notifier || !profile)
        co_return;
    const ProfileResult<> result = co_await notifier->togglePin(*profile);
    // Errors are toasted only while the page still exists.
    if (self && !result)
        showError(Error(result.error()));
}

QCoro::Task<void> ProfilesPageModel::removeFlow(QString id)
{
    QPointer<ProfilesPageModel> self(this);
    const auto notifier = m_notifier;
    const auto profile = profileOf(id);
    if (!m_container || !notifier || !profile)
        co_return;
    const Translations &t = L10n::instance()->translations();
    const QString title = t.text(QStringLiteral("dialogs.confirmation.profile.delete.title"));
    const QString message = t.text(QStringLiteral("dialogs.confirmation.profile.delete.msg"));
    // Nothing is deleted unless the confirmation dialog returns true and the page still exists.
    const bool confirmed = co_await m_container->read(dialogNotifierProvider)->showConfirmation(title, message);
    if (!self || !confirmed)
        co_return;
    // deleteProfile shows the success toast itself, so only a failure is shown here.
    const ProfileResult<> result = co_await notifier->deleteProfile(*profile);
    if (self && !result)
        showError(Error(result.error()));
}

QCoro::Task<void> ProfilesPageModel::removeInactiveFlow()
{
    QPointer<ProfilesPageModel> self(this);
    const auto notifier = m_notifier;
    const QPointer<ProviderContainer> container = m_container;
    if (!container || !notifier)
        co_return;
    const auto found = co_await notifier->findInactive();
    // Both pointers are rechecked after the search, because either may be gone when the coroutine
    // resumes.
    if (!self || !container)
        co_return;
    if (!found) {
        pageLog().warning(QStringLiteral("could not look for inactive profiles"), found.error().toString());
        showError(Error(found.error()));
        co_return;
    }
    const Translations &t = L10n::instance()->translations();
    // Finding no inactive profiles gives an info toast and no dialog.
    if (found->empty()) {
        container->read(inAppNotificationControllerProvider)
            ->showInfoToast(t.text(QStringLiteral("pages.profiles.removeInactive.none")));
        co_return;
    }
    // Each dialog row carries the id that is matched against the selection, along with the name
    // and the worded reason.
    QVariantList rows;
    for (const InactiveEntry &entry : *found)
        rows << QVariantMap{{QStringLiteral("id"), entry.profile.id},
                            {QStringLiteral("name"), entry.profile.name},
                            {QStringLiteral("reason"), inactiveReasonText(entry, t)}};
    const auto dialogs = container->read(dialogNotifierProvider);
    const std::optional<QStringList> chosen = co_await dialogs->showRemoveInactiveProfiles(rows);
    // A cancelled dialog or an empty choice deletes nothing.
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    // Profiles keep the order they were found in, filtered to the chosen ids. deleteProfiles then
    // moves the active one last and shows the count toast.
    std::vector<ProfileEntity> doomed;
    for (const InactiveEntry &entry : *found)
        if (chosen->contains(entry.profile.id))
            doomed.emplace_back(entry.profile);
    co_await notifier->deleteProfiles(std::move(doomed));
}

} // namespace wendrake
