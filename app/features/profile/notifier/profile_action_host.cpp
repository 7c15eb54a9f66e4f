#include "features/profile/notifier/profile_action_host.h"

#include "core/logger/logger.h"

namespace wendrake {

namespace {
Logger &loggy()
{
    return appLogger(QStringLiteral("ProfileActionHost"));
}

} // namespace

QCoro::Task<void> ProfileActionHost::showDownloadFailure(ProfileFailure failure, QString caption)
{
    loggy().warning(caption, failure.toString());
    co_return;
}

QCoro::Task<void> ProfileActionHost::showAlert(AlertPresentation alert)
{
    loggy().warning(alert.type.value_or(QString()), alert.message);
    co_return;
}

QCoro::Task<void> ProfileActionHost::reconnect(ProfileEntity)
{
    co_return;
}

const Provider<std::shared_ptr<ProfileActionHost>>
    profileActionHostProvider(QStringLiteral("profileActionHostProvider"), Lifetime::keepAlive,
                              [](Ref &) { return std::make_shared<ProfileActionHost>(); });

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
