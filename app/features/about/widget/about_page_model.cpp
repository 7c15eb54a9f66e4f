/*
 * Backs the About page. Getters read the provider container on demand and return a neutral value
 * when no container is set or a provider has no value; actions launch detached tasks. setContainer
 * replaces three watches, on the breakpoint, the update notifier and the beta preference, that
 * re-emit change signals. The update watch also drives react, which turns the end of a check into
 * a toast or the new-version dialog. m_lastKind keeps the previous update state kind so react can
 * tell that a check has just ended.
 */
#include "features/about/widget/about_page_model.h"

#include "core/app_info/app_info.h"
#include "core/app_info/project_links.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/directories/app_directories.h"
#include "core/failure/error_presenter.h"
#include "core/localization/l10n.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/general_preferences.h"
#include "core/router/breakpoint.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "utils/uri_utils.h"

#include <QClipboard>
#include <QGuiApplication>

namespace wendrake {

AboutPageModel::AboutPageModel(QObject *parent) : QObject(parent) {}

void AboutPageModel::setContainer(QObject *container)
{
    // An object that is not a ProviderContainer becomes null, which is the same as clearing the
    // container.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    // The old watches are reset before new ones are made, including when the container is cleared.
    m_updateWatch = {};
    m_betaWatch = {};
    m_breakpointWatch = {};
    if (m_container) {
        m_breakpointWatch = m_container->watch(activeBreakpointNotifierProvider, this,
                                               [this](const auto &) { emit mobileChanged(); });
        // Seeded before watching, so the first react compares against this container's state
        // rather than a former one's.
        m_lastKind = m_container->read(appUpdateNotifierProvider)->state().kind();
        m_updateWatch = m_container->watch(appUpdateNotifierProvider, this,
                                           [this](const auto &notifier) { react(notifier->state()); });
        m_betaWatch =
            m_container->watch(Preferences::betaUpdates, this, [this](const auto &) { emit betaUpdatesChanged(); });
    }
    // Every property depends on the container, so all of them are announced.
    emit containerChanged();
    emit updateStateChanged();
    emit betaUpdatesChanged();
    emit mobileChanged();
}

bool AboutPageModel::mobile() const
{
    return m_container && m_container->read(isMobileBreakpointProvider).value_or(false);
}

QString AboutPageModel::versionText() const
{
    if (!m_container)
        return {};
    const auto info = m_container->read(appInfoProvider);
    return info.hasValue() ? info.requireValue().presentVersion() : QString();
}

bool AboutPageModel::checksForUpdates() const
{
    if (!m_container)
        return false;
    const auto info = m_container->read(appInfoProvider);
    // Only a general release offers update checks.
    return info.hasValue() && info.requireValue().release == Release::general;
}

bool AboutPageModel::checking() const
{
    return m_container &&
           m_container->read(appUpdateNotifierProvider)->state().kind() == AppUpdateState::Kind::checking;
}

bool AboutPageModel::betaUpdates() const
{
    return m_container && m_container->read(Preferences::betaUpdates)->state();
}

void AboutPageModel::checkForUpdate()
{
    // The outcome reaches the page through the update watch and react, not through this call.
    if (m_container)
        launchDetached(m_container->read(appUpdateNotifierProvider)->check());
}

void AboutPageModel::setBetaUpdates(bool on)
{
    if (m_container)
        launchDetached(m_container->read(Preferences::betaUpdates)->update(on));
}

void AboutPageModel::copyInfo() const
{
    if (!m_container)
        return;
    const auto info = m_container->read(appInfoProvider);
    if (info.hasValue())
        QGuiApplication::clipboard()->setText(info.requireValue().format());
}

void AboutPageModel::openWorkingDir() const
{
    if (!m_container)
        return;
    const auto directories = m_container->read(appDirectoriesProvider);
    if (!directories.hasValue())
        return;
    // Our own folder, so the launcher is asked directly: tryLaunch hands on web and mail addresses only.
    const QUrl folder = QUrl::fromLocalFile(directories.requireValue().workingDir.absolutePath());
    // The lambda captures nothing and takes the URL by value, so the coroutine keeps its own copy
    // after this method returns.
    launchDetached([](QUrl url) -> QCoro::Task<void> {
        try {
            if (!co_await UriUtils::launcher()->launch(url, UriLauncher::Mode::externalApplication))
                loggy().warning(QStringLiteral("could not open the working directory"));
        } catch (...) {
            loggy().warning(QStringLiteral("could not open the working directory"), Error(std::current_exception()).toString());
        }
    }(folder));
}

void AboutPageModel::openSourceCode() const
{
    launchDetached(UriUtils::tryLaunch(ProjectLinks::sourceCode()));
}

void AboutPageModel::openTelegram() const
{
    launchDetached(UriUtils::tryLaunchAppOrWeb(ProjectLinks::telegramApp(), ProjectLinks::telegramWeb()));
}

void AboutPageModel::openTerms() const
{
    launchDetached(UriUtils::tryLaunch(ProjectLinks::terms()));
}

void AboutPageModel::openPrivacy() const
{
    launchDetached(UriUtils::tryLaunch(ProjectLinks::privacy()));
}

void AboutPageModel::react(const AppUpdateState &state)
{
    const auto previous = m_lastKind;
    m_lastKind = state.kind();
    // Every state change refreshes the bound properties, even when no message follows.
    emit updateStateChanged();
    // Only what a check ended in: the ignored state that Ignore sets is no news.
    if (previous != AppUpdateState::Kind::checking || !m_container)
        return;
    const Translations &t = L10n::instance()->translations();
    auto toasts = m_container->read(inAppNotificationControllerProvider);
    switch (state.kind()) {
    case AppUpdateState::Kind::notAvailable:
        toasts->showSuccessToast(L10n::instance()->text(QStringLiteral("pages.about.notAvailableMsg")));
        break;
    case AppUpdateState::Kind::available:
    case AppUpdateState::Kind::ignored:
        // Ignored also opens the dialog when it is reached straight from a check.
        launchDetached(showNewVersion(m_container, versionText(), *state.versionInfo()));
        break;
    case AppUpdateState::Kind::error:
        toasts->showErrorToast(ErrorPresenter::presentShortError(t, Error(*state.failure())));
        break;
    case AppUpdateState::Kind::initial:
    case AppUpdateState::Kind::disabled:
    case AppUpdateState::Kind::checking:
        break;
    }
}

// The container is held as a QPointer, so it reads null if the container is destroyed before the
// coroutine runs. current and release are kept by value in the coroutine frame.
QCoro::Task<void> AboutPageModel::showNewVersion(QPointer<ProviderContainer> container, QString current,
                                                 RemoteVersionEntity release)
{
    if (!container)
        co_return;
    auto dialogs = container->read(dialogNotifierProvider);
    const QVariant shown = QVariant::fromValue(release);
    co_await dialogs->showNewVersion(false, current, shown);
}

} // namespace wendrake
