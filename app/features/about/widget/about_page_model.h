#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/app_update/notifier/app_update_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wendrake {

// What the about page shows and does: the version, the update check with its results (a toast,
// the new-version dialog or an error toast), the beta switch, the working directory and the
// project's pages.
class AboutPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    WENDRAKE_APP_LOGGER(AboutPage)
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY containerChanged)
    // Only the generally distributed build checks for updates itself.
    Q_PROPERTY(bool checksForUpdates READ checksForUpdates NOTIFY containerChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY updateStateChanged)
    Q_PROPERTY(bool betaUpdates READ betaUpdates NOTIFY betaUpdatesChanged)
    // The report dialog comes with the diagnostics; until then the row is shown switched off.
    Q_PROPERTY(bool canReportProblem READ canReportProblem CONSTANT)
    // A window of the mobile width class, where the page has no back button of its own.
    Q_PROPERTY(bool mobile READ mobile NOTIFY mobileChanged)

public:
    explicit AboutPageModel(QObject *parent = nullptr);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    QString versionText() const;
    bool checksForUpdates() const;
    bool checking() const;
    bool betaUpdates() const;
    static bool canReportProblem() { return false; }
    bool mobile() const;

    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void setBetaUpdates(bool on);
    Q_INVOKABLE void copyInfo() const;
    Q_INVOKABLE void openWorkingDir() const;
    Q_INVOKABLE void openSourceCode() const;
    Q_INVOKABLE void openTelegram() const;
    Q_INVOKABLE void openTerms() const;
    Q_INVOKABLE void openPrivacy() const;

signals:
    void containerChanged();
    void updateStateChanged();
    void betaUpdatesChanged();
    void mobileChanged();

private:
    void react(const AppUpdateState &state);
    static QCoro::Task<void> showNewVersion(QPointer<ProviderContainer> container, QString current,
                                            RemoteVersionEntity release);

    QPointer<ProviderContainer> m_container;
    Subscription m_updateWatch;
    Subscription m_betaWatch;
    Subscription m_breakpointWatch;
    std::optional<AppUpdateState::Kind> m_lastKind;
};

} // namespace wendrake
