/*
 * Loads one profile by id through the repository and holds it as an AsyncValue state that the
 * details page reads and edits. build first shows the profile's fields, then fills in the
 * configuration that loadConfig produces: the generated text, or the stored raw text if generation
 * fails, reduced to an EditableConfig on a worker thread. Each edit increments m_changes and sets
 * the changed flags through update. save copies the state, marks the save as loading through
 * doAsync, and saveAction writes the copy with offlineUpdate. dispose, called when the
 * auto-dispose provider drops the notifier, stops a pending build from writing state.
 */
#include "features/profile/details/profile_details_notifier.h"

#include "core/failure/error_presenter.h"
#include "core/localization/translations.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/profile_action_host.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

// m_state starts as loading from its initializer; build later replaces it with data or an error.
ProfileDetailsNotifier::ProfileDetailsNotifier(ProviderContainer &container, QString id)
    : m_container(&container), m_id(std::move(id))
{
    build();
}

// Emits stateChanged on every assignment, even when the new state equals the old one.
void ProfileDetailsNotifier::setState(State next)
{
    m_state = std::move(next);
    emit stateChanged();
}

// Edits are dropped while nothing is loaded, whether the state is loading or an error. Only the
// fields set in Changes are replaced; copyWith keeps the others.
void ProfileDetailsNotifier::update(const ProfileDetailsState::Changes &changes)
{
    if (!m_state.hasValue() || m_state.isLoading())
        return;
    setState(State::data(m_state.value()->copyWith(changes)));
}

// After each co_await, the QPointer and m_disposed are checked because the notifier may have been
// destroyed or disposed while it waited. If so, it returns without touching the state.
QCoro::Task<void> ProfileDetailsNotifier::build()
{
    QPointer<ProfileDetailsNotifier> self(this);
    const auto handle = co_await profileRepositoryOf(m_container);
    if (!self || m_disposed)
        co_return;
    if (!handle) {
        setState(State::error(handle.error()));
        co_return;
    }
    // A local shared_ptr keeps the repository alive across the awaits that follow.
    const std::shared_ptr<ProfileRepository> repository = handle->repository;
    const ProfileResult<std::optional<ProfileEntity>> found = co_await repository->getById(m_id);
    if (!self || m_disposed)
        co_return;
    if (!found) {
        setState(State::error(found.error()));
        co_return;
    }
    // A successful lookup that holds an empty optional means no profile has this id.
    if (!*found) {
        loggy().warning(QStringLiteral("profile with id: [%1] does not exist").arg(m_id));
        setState(State::error(ProfileFailure::notFound()));
        co_return;
    }
    // The profile's fields show at once; the configuration follows.
    setState(State::data(ProfileDetailsState{SaveLoadingState::data({}), **found, AsyncValue<EditableConfig>::loading()}));
    // A failure in loadConfig, including the size limit and the worker's reduction, becomes an
    // error in the config field only. The profile stays shown as data.
    AsyncValue<EditableConfig> config;
    try {
        const QString id = m_id;
        config = AsyncValue<EditableConfig>::data(co_await loadConfig(repository, id));
    } catch (const std::exception &e) {
        config = AsyncValue<EditableConfig>::error(ProviderError{QString::fromUtf8(e.what())});
    }
    if (!self || m_disposed)
        co_return;
    update({.config = config});
}

// Static and given its repository and id by value, so it works on its own copies and never uses
// the notifier.
QCoro::Task<EditableConfig> ProfileDetailsNotifier::loadConfig(std::shared_ptr<ProfileRepository> repository, QString id)
{
    QString text;
    QString failure;
    try {
        const ProfileResult<QString> generated = co_await repository->generateConfig(id);
        if (generated)
            text = *generated;
        else
            failure = QStringLiteral("Failed to generate config: %1").arg(generated.error().toString());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Fallback to the stored raw text. If that read fails too, the text is empty and the empty
    // text is reduced.
    if (!failure.isEmpty()) {
        loggy().error(QStringLiteral("Error generating config for profile %1").arg(id), failure);
        const ProfileResult<QString> raw = co_await repository->getRawConfig(id);
        text = raw ? *raw : QString();
    }
    // The limit counts QString characters. The message gives sizes in whole MB, rounded down, so a
    // text of 5.5 × 1024 × 1024 characters reports 5.
    if (text.size() > kEditableTextLimit)
        throw std::runtime_error(QStringLiteral("The configuration is too large to edit here (%1 MB; at most %2 MB).")
                                     .arg(text.size() / (1024 * 1024))
                                     .arg(kEditableTextLimit / (1024 * 1024))
                                     .toStdString());
    // The reduction runs on the Qt thread pool with its own copy of the text, and the coroutine
    // resumes when the future finishes.
    QFuture<EditableConfig> reducing = QtConcurrent::run([](const QString &t) { return editableConfig(t); }, text);
    co_return co_await reducing;
}

// Keeps the isJson flag of the loaded config. If the config is still loading or failed, the new
// text is marked as not JSON.
void ProfileDetailsNotifier::setContent(QString content)
{
    if (!m_state.hasValue() || m_state.isLoading())
        return;
    const auto &config = m_state.value()->config;
    const bool isJson = config.value() ? config.value()->isJson : false;
    // The change counter is what saveNow compares before and after a save to detect edits made
    // meanwhile.
    ++m_changes;
    update({.config = AsyncValue<EditableConfig>::data(EditableConfig{isJson, std::move(content)}),
            .isDetailsChanged = true,
            .isConfigChanged = true});
}

// The whole override is replaced. isConfigChanged is left as it is, so an override-only save
// writes the stored configuration text.
void ProfileDetailsNotifier::setUserOverride(UserOverride userOverride)
{
    if (!m_state.hasValue() || m_state.isLoading())
        return;
    ++m_changes;
    const ProfileEntity profile = m_state.value()->profile.copyWith({.userOverride = std::optional(userOverride)});
    update({.profile = profile, .isDetailsChanged = true});
}

// The state is copied before any await, so edits made while the save runs do not enter this save.
QCoro::Task<bool> ProfileDetailsNotifier::save()
{
    if (!m_state.hasValue() || m_state.isLoading() || m_state.value()->loadingState.isLoading())
        co_return false;
    const ProfileDetailsState snapshot = *m_state.value();
    QPointer<ProfileDetailsNotifier> self(this);
    // The action holds only a QPointer. If the notifier is gone when doAsync runs it, the action
    // yields false at once.
    const std::function<QCoro::Task<bool>()> action = [self, snapshot]() -> QCoro::Task<bool> {
        if (!self)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return self->saveAction(snapshot);
    };
    // doAsync gives none when it refused to run, and that counts as not saved.
    const std::optional<bool> saved = co_await doAsync(action);
    co_return saved.value_or(false);
}

// After its first await it uses only the copied container pointer, id, translations and snapshot,
// never members. This lets the save finish even if the notifier is destroyed.
QCoro::Task<bool> ProfileDetailsNotifier::saveAction(ProfileDetailsState snapshot)
{
    const QPointer<ProviderContainer> container = m_container;
    const QString id = m_id;
    const std::shared_ptr<const Translations> t = co_await profileTextsOf(container);
    const auto handle = co_await profileRepositoryOf(container);
    // If the container was destroyed while waiting, it returns false without any alert or toast.
    if (!container)
        co_return false;
    ProfileResult<> result;
    if (!handle) {
        result = std::unexpected(handle.error());
    } else {
        const std::shared_ptr<ProfileRepository> repository = handle->repository;
        // The reduced document holds only the proxies: written without a change, it would drop a
        // profile's own sections for good. An unchanged configuration is saved as it is stored.
        ProfileResult<QString> content;
        if (snapshot.isConfigChanged && snapshot.config.value())
            content = snapshot.config.value()->text;
        else
            content = co_await repository->getRawConfig(id);
        if (!content) {
            result = std::unexpected(content.error());
        } else {
            try {
                const ProfileEntity profile = snapshot.profile;
                const QString text = *content;
                result = co_await repository->offlineUpdate(profile, text);
            } catch (...) {
                // Any exception from offlineUpdate, of any type, is turned into a ProfileFailure
                // so it reaches the alert path below.
                result = std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
            }
        }
    }
    if (!container)
        co_return false;
    // A failure is shown as an alert titled with the profile's name through the action host, and
    // the method returns false. Success shows the update toast.
    if (!result) {
        const QString title = t->pages.profiles.msg.update.failureNamed(snapshot.profile.name());
        const AlertPresentation alert = ErrorPresenter::presentError(*t, Error(result.error()), title);
        const std::shared_ptr<ProfileActionHost> host = container->read(profileActionHostProvider);
        co_await host->showAlert(alert);
        co_return false;
    }
    container->read(inAppNotificationControllerProvider)->showSuccessToast(t->pages.profiles.msg.update.success());
    co_return true;
}

// Uses the same guards as save. If it runs, loadingState is loading for the whole action. An
// exception from the action is logged and leaves the result false.
QCoro::Task<std::optional<bool>> ProfileDetailsNotifier::doAsync(std::function<QCoro::Task<bool>()> action)
{
    if (!m_state.hasValue() || m_state.isLoading() || m_state.value()->loadingState.isLoading())
        co_return std::nullopt;
    QPointer<ProfileDetailsNotifier> self(this);
    update({.loadingState = SaveLoadingState::loading()});
    bool result = false;
    try {
        result = co_await action();
    } catch (const std::exception &e) {
        if (self)
            loggy().error(QStringLiteral("the save failed"), QString::fromUtf8(e.what()));
    }
    // If the notifier is gone, it returns the result without touching the destroyed state.
    if (!self)
        co_return result;
    // What the page changed while the action ran is kept: it is newer than what was saved.
    update({.loadingState = SaveLoadingState::data({})});
    co_return result;
}

// One notifier per profile id, disposed automatically. The dispose hook holds only a weak_ptr, so
// it does not keep the notifier alive; if the notifier still exists, the hook sets its disposed
// flag.
const FamilyProvider<std::shared_ptr<ProfileDetailsNotifier>, QString> profileDetailsNotifierProvider(
    QStringLiteral("profileDetailsNotifierProvider"), Lifetime::autoDispose, [](Ref &ref, const QString &id) {
        auto notifier = makeNotifier<ProfileDetailsNotifier>(ref.container(), id);
        ref.onDispose([n = std::weak_ptr<ProfileDetailsNotifier>(notifier)] {
            if (const auto live = n.lock())
                live->dispose();
        });
        return notifier;
    });

} // namespace wendrake
