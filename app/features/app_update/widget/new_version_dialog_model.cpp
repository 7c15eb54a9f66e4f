/*
 * Backs the new-version dialog in QML. The release, canIgnore and link colour are set as
 * properties, while every state-derived property (stateName, busy, progress, stateLine, actions)
 * is read fresh from the AppUpdater that the provider container holds. A watch on that provider
 * turns each updater change into stateChanged, so the dialog follows an update that is already
 * running when it opens. Each button sends its id to trigger, which closes the dialog, cancels,
 * opens the release page, or launches a detached coroutine that updates or ignores the release.
 */
#include "features/app_update/widget/new_version_dialog_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/failure/error_presenter.h"
#include "core/localization/l10n.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "features/app_update/notifier/app_updater.h"
#include "features/app_update/widget/changelog_text.h"
#include "utils/uri_utils.h"

#include <cmath>

namespace wendrake {

namespace {

// Builds one entry of the actions list: the id that trigger later receives, a label looked up by
// localization key on every call, and whether the button is drawn filled.
QVariantMap action(const char *id, const char *key, bool filled = false)
{
    return {{QStringLiteral("id"), QString::fromLatin1(id)},
            {QStringLiteral("label"), L10n::instance()->text(QString::fromLatin1(key))},
            {QStringLiteral("filled"), filled}};
}

} // namespace

NewVersionDialogModel::NewVersionDialogModel(QObject *parent) : QObject(parent) {}

void NewVersionDialogModel::setContainer(QObject *container)
{
    // Anything that is not a ProviderContainer casts to null, so it clears the model the same way
    // passing null does.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    // The old subscription is dropped first, so the previous container's updater can no longer
    // emit stateChanged into this model.
    m_watch = {};
    if (m_container)
        m_watch = m_container->watch(appUpdaterProvider, this, [this](const auto &) { emit stateChanged(); });
    emit containerChanged();
    // Emitted even when the new container is null, because every state property now reads from a
    // different updater or from none.
    emit stateChanged();
}

void NewVersionDialogModel::setRelease(const QVariant &release)
{
    // A value that is not a RemoteVersionEntity is ignored and the previous release stays; a valid
    // value always emits, even when it equals the current one.
    if (!release.canConvert<RemoteVersionEntity>())
        return;
    m_release = release.value<RemoteVersionEntity>();
    emit releaseChanged();
}

void NewVersionDialogModel::setCanIgnore(bool canIgnore)
{
    if (canIgnore == m_canIgnore)
        return;
    m_canIgnore = canIgnore;
    // Both signals are needed: the property is declared on releaseChanged, and the idle button
    // list in actions depends on it.
    emit releaseChanged();
    emit stateChanged();
}

void NewVersionDialogModel::setLinkColor(const QString &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    emit releaseChanged();
}

QString NewVersionDialogModel::changelog() const
{
    // hasChangelog makes sure the optional changelog holds non-empty text before it is
    // dereferenced.
    return hasChangelog() ? changelogHtml(*m_release.changelog, m_linkColor) : QString();
}

std::shared_ptr<AppUpdater> NewVersionDialogModel::updater() const
{
    // The updater is read on each access and not cached, so every property follows whatever
    // updater the provider currently holds.
    return m_container ? m_container->read(appUpdaterProvider) : nullptr;
}

QString NewVersionDialogModel::stateName() const
{
    const auto u = updater();
    return u ? u->state().name() : QStringLiteral("idle");
}

bool NewVersionDialogModel::busy() const
{
    const auto u = updater();
    return u && u->state().busy();
}

bool NewVersionDialogModel::progressKnown() const
{
    const auto u = updater();
    return u && u->state().progress().has_value();
}

double NewVersionDialogModel::progress() const
{
    const auto u = updater();
    return u ? u->state().progress().value_or(0.0) : 0.0;
}

QString NewVersionDialogModel::stateLine() const
{
    const auto u = updater();
    if (!u)
        return {};
    const AppUpdaterState &state = u->state();
    L10n *l10n = L10n::instance();
    switch (state.kind()) {
    case AppUpdaterState::Kind::idle:
        return {};
    case AppUpdaterState::Kind::downloading: {
        QString line = l10n->text(QStringLiteral("dialogs.newVersion.downloading"));
        if (state.progress())
            line += u' ' + QString::number(std::lround(*state.progress() * 100)) + u'%';
        return line;
    }
    case AppUpdaterState::Kind::installing:
        return l10n->text(QStringLiteral("dialogs.newVersion.installing"));
    case AppUpdaterState::Kind::needsPermission:
        return l10n->text(QStringLiteral("dialogs.newVersion.allowInstall"));
    case AppUpdaterState::Kind::failed:
        return l10n->text(QStringLiteral("dialogs.newVersion.failed")) + u'\n' +
               ErrorPresenter::presentShortError(l10n->translations(), *state.error());
    }
    return {};
}

bool NewVersionDialogModel::stateFailed() const
{
    const auto u = updater();
    return u && u->state().kind() == AppUpdaterState::Kind::failed;
}

QVariantList NewVersionDialogModel::actions() const
{
    const auto u = updater();
    // Without an updater the kind counts as idle, so the idle buttons still show, but trigger does
    // nothing until an updater exists.
    const auto kind = u ? u->state().kind() : AppUpdaterState::Kind::idle;
    switch (kind) {
    case AppUpdaterState::Kind::idle: {
        QVariantList out;
        // Ignore comes first and only when allowed; with canIgnore false the idle row is later,
        // then update.
        if (m_canIgnore)
            out << action("ignore", "common.ignore");
        out << action("later", "common.later") << action("update", "dialogs.newVersion.updateNow", true);
        return out;
    }
    case AppUpdaterState::Kind::downloading:
        return {action("cancel", "common.cancel")};
    case AppUpdaterState::Kind::installing:
        // Installing offers no buttons, so it cannot be cancelled from the dialog.
        return {};
    case AppUpdaterState::Kind::needsPermission:
        return {action("later", "common.later"), action("tryAgain", "dialogs.newVersion.tryAgain", true)};
    case AppUpdaterState::Kind::failed:
        return {action("openPage", "dialogs.newVersion.openPage"), action("tryAgain", "dialogs.newVersion.tryAgain", true)};
    }
    return {};
}

void NewVersionDialogModel::trigger(const QString &id)
{
    const auto u = updater();
    if (!u)
        return;
    if (id == u"later") {
        emit closeRequested();
    } else if (id == u"update" || id == u"tryAgain") {
        // Update and tryAgain share one path. The release is copied into the coroutine, so a later
        // setRelease does not change an update that is already running.
        launchDetached(runUpdate(QPointer<NewVersionDialogModel>(this), u, m_release));
    } else if (id == u"cancel") {
        u->cancel();
    } else if (id == u"openPage") {
        openPage();
    } else if (id == u"ignore" && m_canIgnore) {
        launchDetached(runIgnore(QPointer<NewVersionDialogModel>(this), m_container, m_release));
    }
}

void NewVersionDialogModel::openLink(const QString &link)
{
    const QUrl url(link);
    if (link.isEmpty() || !isWebLink(url))
        return;
    launchDetached(UriUtils::tryLaunch(url));
}

void NewVersionDialogModel::openPage() const
{
    launchDetached(UriUtils::tryLaunch(QUrl(m_release.url)));
}

QCoro::Task<void> NewVersionDialogModel::runUpdate(QPointer<NewVersionDialogModel> self,
                                                   std::shared_ptr<AppUpdater> updater, RemoteVersionEntity release)
{
    const QString page = release.url;
    // The page address is saved before the release is moved into update. If the updater reports
    // the release as not handled, that page opens in the browser instead.
    const bool handled = co_await updater->update(std::move(release));
    if (!handled)
        co_await UriUtils::tryLaunch(QUrl(page));
    (void)self;
}

QCoro::Task<void> NewVersionDialogModel::runIgnore(QPointer<NewVersionDialogModel> self,
                                                   QPointer<ProviderContainer> container, RemoteVersionEntity release)
{
    if (!container)
        co_return;
    auto notifier = container->read(appUpdateNotifierProvider);
    co_await notifier->ignoreRelease(std::move(release));
    // The dialog closes only after the ignore has finished and only while the model still exists,
    // which the QPointer reports.
    if (self)
        emit self->closeRequested();
}

} // namespace wendrake
