/*
 * Gives ProfileActionHost base methods that only log or do nothing, plus an application host that
 * forwards to the connection notifier and the dialog notifier through the provider container.
 * showProfileFailure sends Download failures to the download-failure dialog and builds an
 * ErrorPresenter alert for every other failure. The provider creates one ApplicationHost holding a
 * QPointer to the container, and each of its methods returns early once the container is gone.
 */
#include "features/profile/notifier/profile_action_host.h"

#include "core/dialog/dialog_notifier.h"
#include "core/logger/logger.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/widget/download_failure_logic.h"

namespace wendrake {

namespace {
Logger &loggy()
{
    return appLogger(QStringLiteral("ProfileActionHost"));
}

class ApplicationHost : public ProfileActionHost {
public:
    explicit ApplicationHost(QPointer<ProviderContainer> container) : m_container(std::move(container)) {}

    // The profile is wrapped in an optional because that is the parameter type of the connection's
    // reconnect.
    QCoro::Task<void> reconnect(ProfileEntity profile) override
    {
        if (!m_container)
            co_return;
        const auto connection = m_container->read(connectionNotifierProvider);
        co_await connection->reconnect(std::optional<ProfileEntity>(std::move(profile)));
    }
    // A failure that is not a Download is dropped here without a dialog; showProfileFailure routes
    // such failures to showAlert instead.
    QCoro::Task<void> showDownloadFailure(ProfileFailure failure, QString caption) override
    {
        const auto *download = failure.as<ProfileFailure::Download>();
        if (!m_container || !download)
            co_return;
        const auto dialogs = m_container->read(dialogNotifierProvider);
        const QVariantMap properties = downloadFailureProperties(*download);
        co_await dialogs->showDownloadFailure(properties, std::move(caption));
    }
    // An alert without a type shows its message as the body, without a title.
    QCoro::Task<void> showAlert(AlertPresentation alert) override
    {
        if (!m_container)
            co_return;
        const auto dialogs = m_container->read(dialogNotifierProvider);
        PresentationPair pair = alert.type ? PresentationPair{*alert.type, alert.message}
                                           : PresentationPair{alert.message, std::nullopt};
        co_await dialogs->showCustomAlertFromErr(std::move(pair));
    }

private:
    QPointer<ProviderContainer> m_container;
};
} // namespace

// The base version only logs the caption and the failure text as a warning.
QCoro::Task<void> ProfileActionHost::showDownloadFailure(ProfileFailure failure, QString caption)
{
    loggy().warning(caption, failure.toString());
    co_return;
}

// The base version logs the type, or an empty string when there is none, along with the message.
QCoro::Task<void> ProfileActionHost::showAlert(AlertPresentation alert)
{
    loggy().warning(alert.type.value_or(QString()), alert.message);
    co_return;
}

// The base version ignores the profile.
QCoro::Task<void> ProfileActionHost::reconnect(ProfileEntity)
{
    co_return;
}

// The host is returned as the base pointer, so calls reach ApplicationHost's overrides.
const Provider<std::shared_ptr<ProfileActionHost>>
    profileActionHostProvider(QStringLiteral("profileActionHostProvider"), Lifetime::keepAlive,
                              [](Ref &ref) -> std::shared_ptr<ProfileActionHost> {
                                  return std::make_shared<ApplicationHost>(QPointer<ProviderContainer>(&ref.container()));
                              });

// For example, a Download failure with the caption goes to showDownloadFailure, and t is unused.
// Any other failure is wrapped in Error and presented with t and the caption.
QCoro::Task<void> showProfileFailure(std::shared_ptr<ProfileActionHost> host, const Translations &t,
                                     ProfileFailure failure, QString caption)
{
    if (failure.as<ProfileFailure::Download>()) {
        co_await host->showDownloadFailure(std::move(failure), std::move(caption));
        co_return;
    }
    co_await host->showAlert(ErrorPresenter::presentError(t, Error(failure), caption));
}

} // namespace wendrake
