/*
 * Drives the self-update as a chain of coroutines: update hands off to the static run, which picks
 * this installation's asset, then awaits download and, when that ended with a file, install, each
 * reporting a Step. Every coroutine reaches the updater only through a QPointer and checks it
 * after suspensions, since the object may be destroyed while a download or digest is awaited.
 * State changes go through setState, which emits stateChanged, and the token kept in m_token is
 * how cancel reaches a running download. The providers at the end supply the folder, launcher and
 * quit action, each replaceable in tests.
 */
#include "features/app_update/notifier/app_updater.h"

#include "core/http_client/http_client_provider.h"
#include "core/directories/private_files.h"
#include "features/app_update/notifier/update_files.h"
#include "features/window/notifier/window_notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace wendrake {

namespace {

// 4 GiB, that is 4 × 1024³ = 4,294,967,296 bytes; a larger or negative release size is refused
// before anything is fetched.
constexpr qint64 kMaxAssetBytes = 4LL * 1024 * 1024 * 1024;

bool validDigest(const std::optional<QString> &digest)
{
    // Compiled once. "sha256:" is 7 characters and the hex part 64, hence the length 71; a missing
    // digest fails at the first test.
    static const QRegularExpression form(QStringLiteral("^sha256:[0-9a-fA-F]{64}$"));
    return digest && digest->size() == 71 && form.match(*digest).hasMatch();
}

QString expectedHex(const ReleaseAsset &asset)
{
    // Drops the 7-character "sha256:" prefix and lowers the case to match digestOf's lower-case
    // hex; only valid after validDigest has passed.
    return asset.digest->mid(7).toLower();
}

// The earlier file is used again only when it is ours and still what the release names.
QCoro::Task<bool> matches(QString file, ReleaseAsset asset)
{
    // A link, a file of another user or one open to others is never reused; the caller then
    // removes it and downloads anew.
    if (!checkOwnFile(file))
        co_return false;
    const auto digest = co_await digestOf(file);
    if (!digest)
        co_return false;
    // A release size of 0 means none is known, so only the digest decides.
    if (asset.size > 0 && digest->size != asset.size)
        co_return false;
    co_return digest->sha256 == expectedHex(asset);
}

} // namespace

// How a step ended: the file, a cancel, or the error.
struct AppUpdater::Step {
    // Set only by done; empty for cancel and failed.
    QString file;
    bool cancelled = false;
    std::optional<QString> error;
    static Step failed(QString message) { return Step{{}, false, std::move(message)}; }
    static Step cancel() { return Step{{}, true, std::nullopt}; }
    static Step done(QString file) { return Step{std::move(file), false, std::nullopt}; }
};

AppUpdater::AppUpdater(ProviderContainer *container) : m_container(container) {}

void AppUpdater::setState(AppUpdaterState state)
{
    // Equal states emit nothing, so repeated progress reports with the same fraction do not signal
    // again.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<bool> AppUpdater::update(RemoteVersionEntity release)
{
    // run gets a guarded pointer instead of this, so an updater destroyed during an await is
    // noticed rather than used.
    return run(QPointer<AppUpdater>(this), std::move(release));
}

void AppUpdater::cancel()
{
    // Without a token no download has started yet, and the call does nothing.
    if (m_token)
        m_token->cancel();
}

QCoro::Task<bool> AppUpdater::run(QPointer<AppUpdater> self, RemoteVersionEntity release)
{
    // False sends the caller to the release page; a missing container leads there too.
    if (!self || !self->m_container)
        co_return false;
    // A second call while downloading or installing is reported as taken in hand and leaves the
    // running update undisturbed.
    if (self->m_state.busy())
        co_return true;
    const InstallKind kind = self->m_container->read(installKindProvider);
    const ReleaseAsset *found = installsItself(kind) ? assetIn(kind, release, {}, false) : nullptr;
    if (!found)
        co_return false;
    const ReleaseAsset asset = *found;

    self->setState(AppUpdaterState::downloading());
    Step step = co_await download(self, asset);
    // install runs only when download ended with a file and the updater still exists.
    if (self && !step.cancelled && !step.error) {
        self->setState(AppUpdaterState::installing());
        step = co_await install(self, kind, asset, step.file);
    }
    // With the updater gone there is nothing to report to; the update still counts as taken in
    // hand.
    if (!self)
        co_return true;
    // A finished install sets no state here, so it stays installing while the program quits.
    if (step.cancelled) {
        self->setState(AppUpdaterState::idle());
    } else if (step.error) {
        loggy().warning(QStringLiteral("could not update to %1").arg(release.version), *step.error);
        self->setState(AppUpdaterState::failed(Error(*step.error)));
    }
    co_return true;
}

QCoro::Task<AppUpdater::Step> AppUpdater::download(QPointer<AppUpdater> self, ReleaseAsset asset)
{
    // Checked before any network or file work, so a release without a usable digest leaves no file
    // behind.
    if (!validDigest(asset.digest))
        co_return Step::failed(asset.name +
                               QStringLiteral(": the release has no valid SHA-256 digest; the update was not downloaded."));
    if (asset.size < 0 || asset.size > kMaxAssetBytes)
        co_return Step::failed(asset.name + QStringLiteral(": the release gives an impossible size of %1 bytes; the "
                                                           "update was not downloaded.")
                                                .arg(asset.size));
    const QString folder = self->m_container->read(updatesFolderProvider);
    if (const auto own = ensureOwnFolder(folder); !own)
        co_return Step::failed(asset.name + QStringLiteral(": ") + own.error() +
                               QStringLiteral("; the update was not downloaded."));
    const QString file = QDir(folder).filePath(asset.name);

    // QFileInfo::exists follows links and is false for a dangling one, so isSymLink is asked too,
    // letting such a link reach matches and be removed.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        const bool reusable = co_await matches(file, asset);
        // The digest was awaited, so the updater may be gone; that ends the step as a cancel.
        if (!self)
            co_return Step::cancel();
        if (reusable)
            co_return Step::done(file);
        if (!QFile::remove(file))
            co_return Step::failed(asset.name + QStringLiteral(": an earlier download could not be removed."));
    }

    auto client = self->m_container->read(httpClientProvider);
    auto token = CancelToken::create();
    // Stored before the request starts so that cancel() can reach it while the download runs.
    self->m_token = token;
    const qint64 assetSize = asset.size;
    // Whether the server named a total. A first report that already holds everything may be the
    // client's own summary of a body without a length, so it names none.
    auto serverTotal = std::make_shared<std::optional<bool>>();
    DownloadOptions options;
    options.cancelToken = token;
    // Example: a first report of 1,000 of 5,000 bytes marks the total as the server's, and 2,500
    // of 5,000 later gives 0.5. A first report of 5,000 of 5,000 marks it as not the server's, so
    // every report uses the release's size instead; with that size 0 too, the state is downloading
    // without a fraction.
    options.onProgress = [self, assetSize, serverTotal](qint64 received, qint64 total) {
        if (!self)
            return;
        if (!serverTotal->has_value())
            *serverTotal = total > 0 && received < total;
        if (total <= 0 || !**serverTotal)
            total = assetSize;
        self->setState(total > 0 ? AppUpdaterState::downloading(double(received) / double(total))
                                 : AppUpdaterState::downloading());
    };
    const QUrl address(asset.downloadUrl);
    const auto fetched = co_await client->download(address, file, options);
    if (!fetched) {
        // A cancel is not an error: run returns to idle without logging.
        if (fetched.error().kind == HttpErrorKind::cancel)
            co_return Step::cancel();
        co_return Step::failed(fetched.error().toString());
    }
    // The download is complete only once it is checked: nothing else stays behind.
    const qint64 length = QFileInfo(file).size();
    // Compared only when the release names a size; a wrong length removes the file so no partial
    // download stays.
    if (asset.size > 0 && length != asset.size) {
        QFile::remove(file);
        co_return Step::failed(asset.name + QStringLiteral(": got %1 of %2 bytes").arg(length).arg(asset.size));
    }
    restrictToOwner(file);
    const auto digest = co_await digestOf(file);
    // A cancel during hashing wins even if the digest came back; the file stays, and a later run
    // reuses it only if matches accepts it.
    if (token->isCancelled())
        co_return Step::cancel();
    if (!digest)
        co_return Step::failed(asset.name + QStringLiteral(": ") + digest.error());
    // A mismatch removes the file, so the next attempt downloads again instead of reusing it.
    if (digest->sha256 != expectedHex(asset)) {
        QFile::remove(file);
        co_return Step::failed(asset.name + QStringLiteral(": SHA-256 verification failed; the update was not installed."));
    }
    co_return Step::done(file);
}

QCoro::Task<AppUpdater::Step> AppUpdater::install(QPointer<AppUpdater> self, InstallKind kind, ReleaseAsset asset,
                                                  QString file)
{
    // Only the Windows setup kind is run; the text tells a kind that installsItself accepts but
    // this code does not run from one it rejects.
    if (kind != InstallKind::windowsSetup)
        co_return Step::failed(installKindText(kind) + (installsItself(kind) ? QStringLiteral(" is not installed by this build")
                                                                             : QStringLiteral(" does not install itself")));
    // Checked again right before the start, with the file held against writes meanwhile: what
    // runs is what was verified.
    auto held = HeldFile::hold(file);
    if (!held)
        co_return Step::failed(asset.name + QStringLiteral(": ") + held.error() +
                               QStringLiteral("; the installer was not started."));
    const auto own = checkOwnFile(file);
    if (!own)
        co_return Step::failed(asset.name + QStringLiteral(": ") + own.error() +
                               QStringLiteral("; the installer was not started."));
    const auto digest = co_await digestOf(file);
    if (!self)
        co_return Step::cancel();
    if (!digest || (asset.size > 0 && digest->size != asset.size) || digest->sha256 != expectedHex(asset)) {
        // The hold is dropped first: on Windows it denies delete sharing, so the remove would fail
        // while it is open.
        held->reset();
        QFile::remove(file);
        co_return Step::failed(asset.name +
                               QStringLiteral(": the file changed after it was checked; the installer was not started."));
    }
    auto launcher = self->m_container->read(installerLauncherProvider);
    // The hold lasts until the launch call returns, then is released whatever its outcome.
    const auto started = launcher->startDetached(file);
    held->reset();
    if (!started)
        co_return Step::failed(asset.name + QStringLiteral(": the installer could not be started: ") + started.error());
    auto quit = self->m_container->read(updaterQuitProvider);
    // done is returned only after the quit action's await completes.
    co_await quit();
    co_return Step::done(file);
}

const Provider<QString> updatesFolderProvider(QStringLiteral("updatesFolderProvider"), Lifetime::keepAlive,
                                              [](Ref &) { return defaultUpdatesFolder(); });

const Provider<std::shared_ptr<InstallerLauncher>> installerLauncherProvider(
    QStringLiteral("installerLauncherProvider"), Lifetime::keepAlive, [](Ref &) { return platformInstallerLauncher(); });

const Provider<std::function<QCoro::Task<void>()>> updaterQuitProvider(
    QStringLiteral("updaterQuitProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // The window's one exit: the core stopped, the tray and window gone, then the loop.
        QPointer<ProviderContainer> container(&ref.container());
        return std::function<QCoro::Task<void>()>([container]() -> QCoro::Task<void> {
            if (!container) {
                QCoreApplication::quit();
                co_return;
            }
            const ProviderResult<WindowNotifierHandle> window = co_await container->future(windowNotifierProvider);
            if (!window || !*window) {
                QCoreApplication::quit();
                co_return;
            }
            co_await (*window)->exit();
        });
    });

const Provider<std::shared_ptr<AppUpdater>> appUpdaterProvider(
    QStringLiteral("appUpdaterProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return makeNotifier<AppUpdater>(&ref.container()); });

} // namespace wendrake
