/*
 * Supplies the connection flow's prompts in two layers. The base `ConnectionPrompts` methods give
 * fixed answers with no UI: admin for the VPN, a default proxy answer, no license accepted, alerts
 * and toasts written to the log, and profile changes refused. `AppPrompts` overrides them. It asks
 * through the dialog notifier, raises the window, shows toasts, and writes choices or downloads
 * through the profile repository, which it awaits because that may still be loading.
 * `connectionPromptsProvider` builds an `AppPrompts` with the toast controller it watches.
 */
#include "features/connection/data/connection_prompts.h"

#include "core/dialog/dialog_notifier.h"
#include "core/router/root_nav_key.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/window/notifier/window_notifier.h"

namespace wendrake {

namespace {
Logger &log() { return appLogger(QStringLiteral("ConnectionPrompts")); }
} // namespace

// Without a UI the VPN path goes ahead with admin rights and asks nothing.
QCoro::Task<ConnectionPrompts::VpnChoice> ConnectionPrompts::askVpnAdmin() { co_return VpnChoice::connectWithAdmin; }

QCoro::Task<ConnectionPrompts::ProxyAnswer> ConnectionPrompts::askProxyAdmin(std::vector<qcore::AdminNeededProxy>)
{
    co_return ProxyAnswer{};
}

QCoro::Task<bool> ConnectionPrompts::runWhileAdminWaiting(std::function<QCoro::Task<void>()> pending)
{
    // The waiting work runs to its end with no dialog, and the wait is reported as finished.
    co_await pending();
    co_return true;
}

QCoro::Task<bool> ConnectionPrompts::askWarpLicense() { co_return false; }

QCoro::Task<bool> ConnectionPrompts::askPsiphonLicense() { co_return false; }

QCoro::Task<void> ConnectionPrompts::showAlert(PresentationPair pair)
{
    log().warning(QStringLiteral("alert [%1]").arg(pair.type), pair.message);
    co_return;
}

void ConnectionPrompts::showInfoToast(QString message) { log().info(QStringLiteral("toast [%1]").arg(message)); }

QCoro::Task<void> ConnectionPrompts::showWindow() { co_return; }

QCoro::Task<std::expected<void, QString>> ConnectionPrompts::storeProfileChoices(ProfileEntity)
{
    co_return std::unexpected(QStringLiteral("the profile repository is not available"));
}

QCoro::Task<std::expected<void, QString>> ConnectionPrompts::downloadAgain(QString)
{
    co_return std::unexpected(QStringLiteral("the profile repository is not available"));
}

namespace {

// The program's own answers: the dialog service asks, the profile store keeps the choices, toasts
// go to the toast controller.
class AppPrompts : public ConnectionPrompts {
public:
    AppPrompts(ProviderContainer &container, std::shared_ptr<InAppNotificationController> toasts)
        : m_container(&container), m_toasts(std::move(toasts))
    {
    }

    QCoro::Task<VpnChoice> askVpnAdmin() override
    {
        const auto dialogs = this->dialogs();
        // Cancel, and any value not listed, fall through to `VpnChoice::cancel`.
        switch (co_await dialogs->showVpnAdminBgService()) {
        case VpnAdminBgDialogResult::connectWithAdmin:
            co_return VpnChoice::connectWithAdmin;
        case VpnAdminBgDialogResult::switchToSystemProxy:
            co_return VpnChoice::switchToSystemProxy;
        case VpnAdminBgDialogResult::cancel:
            break;
        }
        co_return VpnChoice::cancel;
    }
    QCoro::Task<ProxyAnswer> askProxyAdmin(std::vector<qcore::AdminNeededProxy> proxies) override
    {
        const auto dialogs = this->dialogs();
        const ProxyAdminBgAnswer answer = co_await dialogs->showProxyAdminBgService(std::move(proxies));
        ProxyAnswer mapped;
        // "Never ask again" is carried over whatever the choice, including cancel.
        mapped.remember = answer.neverAskAgain;
        switch (answer.result) {
        case ProxyAdminBgDialogResult::runAsAdmin:
            mapped.choice = ProxyChoice::runAsAdmin;
            break;
        case ProxyAdminBgDialogResult::continueWithout:
            mapped.choice = ProxyChoice::continueWithout;
            break;
        case ProxyAdminBgDialogResult::cancel:
            mapped.choice = ProxyChoice::cancel;
            break;
        }
        co_return mapped;
    }
    QCoro::Task<bool> runWhileAdminWaiting(std::function<QCoro::Task<void>()> pending) override
    {
        const auto dialogs = this->dialogs();
        co_return co_await dialogs->runWhileVpnAdminWaiting(std::move(pending));
    }
    QCoro::Task<bool> askWarpLicense() override
    {
        const auto dialogs = this->dialogs();
        co_return co_await dialogs->showWarpLicense();
    }
    QCoro::Task<bool> askPsiphonLicense() override
    {
        const auto dialogs = this->dialogs();
        co_return co_await dialogs->showPsiphonLicense();
    }
    QCoro::Task<void> showAlert(PresentationPair pair) override
    {
        const auto dialogs = this->dialogs();
        co_await dialogs->showCustomAlertFromErr(std::move(pair));
    }
    // The main window, brought to the front and focused, through the one window service.
    QCoro::Task<void> showWindow() override
    {
        if (!m_container)
            co_return;
        const AsyncValue<WindowNotifierHandle> window = m_container->read(windowNotifierProvider);
        // The window is shown only when the window provider holds a non-null handle; otherwise
        // nothing happens.
        if (window.value() && *window.value())
            (*window.value())->show(true);
    }
    void showInfoToast(QString message) override
    {
        if (m_toasts)
            m_toasts->showInfoToast(message);
    }
    QCoro::Task<std::expected<void, QString>> storeProfileChoices(ProfileEntity changed) override
    {
        const auto repository = co_await profiles();
        if (!repository)
            co_return std::unexpected(repository.error());
        // The raw configuration is read first, so `offlineUpdate` stores the changed entity with
        // its existing content and downloads nothing.
        const auto raw = co_await repository->repository->getRawConfig(changed.id());
        if (!raw)
            co_return std::unexpected(raw.error().toString());
        const auto stored = co_await repository->repository->offlineUpdate(std::move(changed), *raw);
        if (!stored)
            co_return std::unexpected(stored.error().toString());
        co_return std::expected<void, QString>();
    }
    QCoro::Task<std::expected<void, QString>> downloadAgain(QString url) override
    {
        const auto repository = co_await profiles();
        if (!repository)
            co_return std::unexpected(repository.error());
        // A null cancel token and an empty retry callback mean the download cannot be cancelled
        // here and its retries are not reported.
        const std::shared_ptr<CancelToken> noCancel;
        const OnRetry noRetryReport;
        const auto downloaded =
            co_await repository->repository->upsertRemote(std::move(url), std::nullopt, noCancel, false, noRetryReport);
        if (!downloaded)
            co_return std::unexpected(downloaded.error().toString());
        co_return std::expected<void, QString>();
    }

private:
    std::shared_ptr<DialogNotifier> dialogs() const
    {
        // Throws instead of returning null. Inside these coroutines the exception travels to
        // whoever awaits the task.
        if (!m_container)
            throw std::logic_error("the provider container is gone");
        return m_container->read(dialogNotifierProvider);
    }
    QCoro::Task<std::expected<ProfileRepositoryHandle, QString>> profiles() const
    {
        const QPointer<ProviderContainer> container = m_container;
        if (!container)
            co_return std::unexpected(QStringLiteral("the provider container is gone"));
        // Waits until the profile repository is ready. A provider failure becomes its message
        // string, so callers see one error type.
        const auto handle = co_await container->future(profileRepositoryProvider);
        if (!handle)
            co_return std::unexpected(handle.error().message);
        co_return *handle;
    }

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<InAppNotificationController> m_toasts;
};

} // namespace

// Kept alive once built. It receives the container and the toast controller, which it takes
// through `watch` instead of `read`.
const Provider<std::shared_ptr<ConnectionPrompts>> connectionPromptsProvider(
    QStringLiteral("connectionPromptsProvider"), Lifetime::keepAlive, [](Ref &ref) -> std::shared_ptr<ConnectionPrompts> {
        return std::make_shared<AppPrompts>(ref.container(), ref.watch(inAppNotificationControllerProvider));
    });

} // namespace wendrake
