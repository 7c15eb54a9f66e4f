#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/app_update/model/install_kind.h"
#include "features/app_update/model/remote_version_entity.h"
#include "features/app_update/notifier/app_updater_state.h"
#include "features/app_update/notifier/installer_launcher.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace wendrake {

class CancelToken;

// Turns a release into an installed update: the asset for this installation is downloaded into
// the user's own updates folder, checked against its size and SHA-256 digest, checked again
// immediately before the installer starts, and then the program quits.
class AppUpdater : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(AppUpdater)
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
public:
    explicit AppUpdater(ProviderContainer *container);

    const AppUpdaterState &state() const { return m_state; }
    QString stateName() const { return m_state.name(); }
    bool busy() const { return m_state.busy(); }

    // True when the updater took the update in hand (whatever came of it); false when this copy
    // has nothing to install itself, and the caller opens the release page.
    QCoro::Task<bool> update(RemoteVersionEntity release);
    // Cancels the running download; nothing without one.
    void cancel();

protected:
    void setState(AppUpdaterState state);

private:
    struct Step;
    static QCoro::Task<bool> run(QPointer<AppUpdater> self, RemoteVersionEntity release);
    static QCoro::Task<Step> download(QPointer<AppUpdater> self, ReleaseAsset asset);
    static QCoro::Task<Step> install(QPointer<AppUpdater> self, InstallKind kind, ReleaseAsset asset, QString file);

    QPointer<ProviderContainer> m_container;
    AppUpdaterState m_state = AppUpdaterState::idle();
    std::shared_ptr<CancelToken> m_token;
};

// Where downloads go; tests use a folder of their own.
extern const Provider<QString> updatesFolderProvider;
extern const Provider<std::shared_ptr<InstallerLauncher>> installerLauncherProvider;
// Ends the program once the installer runs.
extern const Provider<std::function<QCoro::Task<void>()>> updaterQuitProvider;
// Kept alive for the whole run.
extern const Provider<std::shared_ptr<AppUpdater>> appUpdaterProvider;

} // namespace wendrake
