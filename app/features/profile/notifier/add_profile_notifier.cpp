/*
 * Adds a profile from pasted text, a manually entered URL or a ZIP archive, using the profile
 * repository taken from the provider container. Each entry point returns at once while the state
 * is loading. Otherwise it sets loading, awaits addLocal or addRemote, and passes the result to
 * finish, which logs it and calls setState. setState clears the retry report when loading turns on
 * or off. When the new state is not loading, setState launches react, which shows the success
 * toast or the failure dialog. Retry progress from a remote download reaches
 * addProfileRetryProvider through onRetry, and dispose cancels the token that addClipboard stored.
 */
#include "features/profile/notifier/add_profile_notifier.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/utils/text_decoding.h"
#include "features/profile/notifier/profile_action_host.h"
#include "utils/link_parser.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

using namespace std::chrono_literals;

// Two cases become an unexpected ProfileFailure carrying a message: a vanished container, and a
// repository provider that failed. Callers therefore handle only ProfileResult errors.
QCoro::Task<ProfileResult<ProfileRepositoryHandle>> profileRepositoryOf(QPointer<ProviderContainer> container)
{
    // The container is held through a QPointer, so it reads null here if the container was
    // destroyed before this coroutine ran.
    if (!container)
        co_return std::unexpected(ProfileFailure::unexpected(Error(QStringLiteral("no provider container"))));
    const ProviderResult<ProfileRepositoryHandle> handle = co_await container->future(profileRepositoryProvider);
    if (!handle)
        co_return std::unexpected(ProfileFailure::unexpected(Error(handle.error().message)));
    co_return *handle;
}

// Falls back to one static default-constructed Translations in three cases: the container is gone,
// the provider fails, or the provider yields an empty reference. Every such call shares that one
// static object.
QCoro::Task<std::shared_ptr<const Translations>> profileTextsOf(QPointer<ProviderContainer> container)
{
    if (container) {
        const ProviderResult<TranslationsRef> loaded = co_await container->future(translationsProvider);
        // `*loaded` tests the TranslationsRef itself, so a successful load that holds no catalogue
        // also falls back.
        if (loaded && *loaded)
            co_return loaded->ptr;
    }
    static const auto english = std::make_shared<const Translations>();
    co_return english;
}

// An equal report emits nothing, so listeners hear only real changes. Passing nullopt makes
// retrying() false and next and of zero.
void AddProfileRetry::set(std::optional<AddProfileRetryReport> report)
{
    if (m_state == report)
        return;
    m_state = std::move(report);
    emit stateChanged();
}

void AddProfilePageNotifier::set(AddProfilePages page)
{
    if (m_state == page)
        return;
    m_state = page;
    emit stateChanged();
}

// The container is kept as a QPointer, so every later provider read checks first that it still
// exists.
AddProfileNotifier::AddProfileNotifier(ProviderContainer &container) : m_container(&container) {}

// Cancels only the token that addClipboard last stored. A token that is already cancelled is left
// alone.
void AddProfileNotifier::dispose()
{
    loggy().debug(QStringLiteral("disposing"));
    if (m_cancelToken && !m_cancelToken->isCancelled())
        m_cancelToken->cancel();
}

// The state is assigned and the signal emitted before the retry cleanup and react, so listeners
// see the new state first. The retry provider is read only when the container reports that it
// exists.
void AddProfileNotifier::setState(ProfileActionState next)
{
    const bool wasLoading = m_state.isLoading();
    m_state = std::move(next);
    emit stateChanged();
    if (wasLoading != m_state.isLoading() && m_container && m_container->exists(addProfileRetryProvider))
        m_container->read(addProfileRetryProvider)->set(std::nullopt);
    // react runs detached, so setState returns before any toast or dialog appears.
    if (!m_state.isLoading())
        launchDetached(react(m_state));
}

// Decides from the state alone. Data holding a unit means saved and shows the success toast. An
// error other than CancelByUser goes to showProfileFailure. Data none or a user cancel does
// nothing. For example, error(Download) opens the download-failure dialog with the add-failure
// caption.
QCoro::Task<void> AddProfileNotifier::react(ProfileActionState next)
{
    const bool saved = next.value() && next.value()->has_value();
    const ProfileFailure *failure = next.error() ? &*next.error() : nullptr;
    if (!saved && (!failure || failure->as<ProfileFailure::CancelByUser>()))
        co_return;
    // Copying to a local QPointer before the await lets the check after it detect a container
    // destroyed in the meantime.
    const QPointer<ProviderContainer> container = m_container;
    const std::shared_ptr<const Translations> t = co_await profileTextsOf(container);
    if (!container)
        co_return;
    if (saved) {
        container->read(inAppNotificationControllerProvider)->showSuccessToast(t->pages.profiles.msg.save.success());
        co_return;
    }
    const auto host = container->read(profileActionHostProvider);
    co_await showProfileFailure(host, *t, *next.error(), t->pages.profiles.msg.add.failure());
}

// For example, onRetry(f, 2, 3) makes the retry notifier report retrying true, next 2 and of 3
// until setState clears it.
void AddProfileNotifier::onRetry(const ProfileFailure &failure, int next, int of)
{
    if (m_container)
        m_container->read(addProfileRetryProvider)->set(AddProfileRetryReport{failure, next, of});
}

// A repository failure returns early. Exceptions thrown by upsertRemote become
// ProfileFailure::fromError, so callers see only a ProfileResult.
QCoro::Task<ProfileResult<>> AddProfileNotifier::addRemote(QString url, std::optional<UserOverride> userOverride,
                                                          std::shared_ptr<CancelToken> token)
{
    const auto repository = co_await profileRepositoryOf(m_container);
    if (!repository)
        co_return std::unexpected(repository.error());
    // The callback captures a QPointer, so a retry reported after this notifier is destroyed is
    // dropped.
    QPointer<AddProfileNotifier> self(this);
    OnRetry onRetry = [self](const ProfileFailure &failure, int next, int of) {
        if (self)
            self->onRetry(failure, next, of);
    };
    try {
        co_return co_await repository->repository->upsertRemote(url, std::move(userOverride), std::move(token), true,
                                                       std::move(onRetry));
    } catch (...) {
        co_return std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
    }
}

// The id string that addLocal yields is discarded; only success or failure is passed on.
QCoro::Task<ProfileResult<>> AddProfileNotifier::addLocal(QString content, std::optional<UserOverride> userOverride)
{
    const auto repository = co_await profileRepositoryOf(m_container);
    if (!repository)
        co_return std::unexpected(repository.error());
    try {
        const ProfileResult<QString> added = co_await repository->repository->addLocal(std::move(content), std::move(userOverride));
        if (!added)
            co_return std::unexpected(added.error());
        co_return ProfileResult<>();
    } catch (...) {
        co_return std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
    }
}

namespace {
// Only the name is set; every other field keeps its UserOverride default.
UserOverride namedOverride(const QString &name)
{
    UserOverride o;
    o.name = name;
    return o;
}

// Success maps to data holding a unit, which react treats as saved. A failure maps to the error
// state.
ProfileActionState outcome(const ProfileResult<> &result)
{
    return result ? ProfileActionState::data(std::monostate{}) : ProfileActionState::error(result.error());
}
} // namespace

void AddProfileNotifier::finish(const ProfileResult<> &result, const QString &success, const QString &failure)
{
    if (result)
        loggy().info(success);
    else
        loggy().warning(failure, result.error().toString());
    setState(outcome(result));
}

// Loading is set before the worker starts, so a second paste made while the text is still being
// parsed is ignored.
QCoro::Task<void> AddProfileNotifier::addClipboard(QString text)
{
    if (m_state.isLoading())
        co_return;
    setState(ProfileActionState::loading());
    QPointer<AddProfileNotifier> self(this);
    ProfileResult<> result;
    // Holds either the parsed link, or, when no link parses, the text passed through
    // safeDecodeBase64 with no link.
    struct Read {
        std::optional<ParsedLink> link;
        QString content;
    };
    // A pasted subscription may hold a hundred thousand links: read and decoded on a worker.
    auto reading = QtConcurrent::run(
        [](const QString &t) -> Read {
            std::optional<ParsedLink> link = LinkParser::parse(t);
            return link ? Read{std::move(link), QString()} : Read{std::nullopt, safeDecodeBase64(t)};
        },
        text);
    // The notifier may be destroyed while the worker runs, hence the QPointer check after the
    // await.
    const Read read = co_await reading;
    if (!self)
        co_return;
    if (const std::optional<ParsedLink> &link = read.link; !link) {
        loggy().debug(QStringLiteral("adding profile, content"));
        result = co_await addLocal(read.content, std::nullopt);
    } else {
        loggy().debug(QStringLiteral("adding remote profile"));
        std::optional<UserOverride> userOverride;
        // An empty link name passes no override at all.
        if (!link->name.isEmpty())
            userOverride = namedOverride(link->name);
        // A fresh token replaces the stored one, so dispose cancels only the latest remote add
        // from the clipboard.
        m_cancelToken = CancelToken::create();
        const std::shared_ptr<CancelToken> token = m_cancelToken;
        result = co_await addRemote(link->url, std::move(userOverride), token);
    }
    // If the notifier was destroyed during the add, finish is skipped, so no state change, toast
    // or dialog follows.
    if (!self)
        co_return;
    finish(result, QStringLiteral("successfully added profile"), QStringLiteral("failed to add profile"));
}

// Uses the same loading guard as addClipboard. The URL goes straight to addRemote without link
// parsing.
QCoro::Task<void> AddProfileNotifier::addManual(QString url, std::optional<UserOverride> userOverride)
{
    if (m_state.isLoading())
        co_return;
    setState(ProfileActionState::loading());
    QPointer<AddProfileNotifier> self(this);
    // Its own token, never stored: closing the add sheet does not cancel a manual add.
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    const ProfileResult<> result = co_await addRemote(url, std::move(userOverride), token);
    if (!self)
        co_return;
    finish(result, QStringLiteral("successfully added profile, mark as active? [true]"), QStringLiteral("failed to add profile"));
}

// Unlike clipboard parsing, readZipText runs on the calling thread.
QCoro::Task<void> AddProfileNotifier::addArchive(QByteArray bytes, QString name)
{
    if (m_state.isLoading())
        co_return;
    setState(ProfileActionState::loading());
    const QString content = readZipText(bytes);
    // Empty text ends the add with an invalidConfig failure without touching the repository.
    // setState then lets react show that failure as an alert.
    if (content.isEmpty()) {
        setState(ProfileActionState::error(ProfileFailure::invalidConfig()));
        co_return;
    }
    QPointer<AddProfileNotifier> self(this);
    const ProfileResult<> result = co_await addLocal(content, namedOverride(name));
    if (!self)
        co_return;
    finish(result, QStringLiteral("successfully added profile from zip"), QStringLiteral("failed to add profile from zip"));
}

// Auto-disposed 60 seconds after its last listener leaves. The dispose hook holds only a weak_ptr,
// so it does not keep the notifier alive and does nothing once the notifier is gone.
const Provider<std::shared_ptr<AddProfileNotifier>>
    addProfileNotifierProvider(QStringLiteral("addProfileNotifierProvider"), Lifetime::autoDispose, [](Ref &ref) {
        ref.disposeDelay(60s);
        auto notifier = makeNotifier<AddProfileNotifier>(ref.container());
        ref.onDispose([n = std::weak_ptr<AddProfileNotifier>(notifier)] {
            if (const auto live = n.lock())
                live->dispose();
        });
        return notifier;
    });

const Provider<std::shared_ptr<AddProfileRetry>> addProfileRetryProvider(QStringLiteral("addProfileRetryProvider"),
                                                                         Lifetime::autoDispose,
                                                                         [](Ref &) { return makeNotifier<AddProfileRetry>(); });

const Provider<std::shared_ptr<AddProfilePageNotifier>>
    addProfilePageNotifierProvider(QStringLiteral("addProfilePageNotifierProvider"), Lifetime::autoDispose,
                                   [](Ref &) { return makeNotifier<AddProfilePageNotifier>(); });

// Its builder always returns false.
const Provider<bool> freeSwitchNotifierProvider(QStringLiteral("freeSwitchNotifierProvider"), Lifetime::autoDispose,
                                                [](Ref &) { return false; });

} // namespace wendrake
