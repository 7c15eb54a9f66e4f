#pragma once

#include "core/provider/provider.h"
#include "features/app_update/model/remote_version_entity.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

class AppUpdater;

// What the new-version dialog shows of a release and of the updater's state, and what its
// buttons do. The updater carries the state, so an update that runs shows when the dialog opens.
class NewVersionDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    // A RemoteVersionEntity.
    Q_PROPERTY(QVariant release READ release WRITE setRelease NOTIFY releaseChanged)
    Q_PROPERTY(bool canIgnore READ canIgnore WRITE setCanIgnore NOTIFY releaseChanged)
    Q_PROPERTY(QString linkColor READ linkColor WRITE setLinkColor NOTIFY releaseChanged)
    Q_PROPERTY(QString newVersion READ newVersion NOTIFY releaseChanged)
    Q_PROPERTY(bool hasChangelog READ hasChangelog NOTIFY releaseChanged)
    Q_PROPERTY(QString changelog READ changelog NOTIFY releaseChanged)
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool progressKnown READ progressKnown NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    // The line under the versions; empty while idle.
    Q_PROPERTY(QString stateLine READ stateLine NOTIFY stateChanged)
    Q_PROPERTY(bool stateFailed READ stateFailed NOTIFY stateChanged)
    // The buttons in their order: {id, label, filled}.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY stateChanged)

public:
    explicit NewVersionDialogModel(QObject *parent = nullptr);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    QVariant release() const { return QVariant::fromValue(m_release); }
    void setRelease(const QVariant &release);
    bool canIgnore() const { return m_canIgnore; }
    void setCanIgnore(bool canIgnore);
    QString linkColor() const { return m_linkColor; }
    void setLinkColor(const QString &color);

    QString newVersion() const { return m_release.presentVersion(); }
    bool hasChangelog() const { return m_release.changelog && !m_release.changelog->isEmpty(); }
    QString changelog() const;
    QString stateName() const;
    bool busy() const;
    bool progressKnown() const;
    double progress() const;
    QString stateLine() const;
    bool stateFailed() const;
    QVariantList actions() const;

    // "ignore", "later", "update", "tryAgain", "cancel", "openPage".
    Q_INVOKABLE void trigger(const QString &action);
    // A link of the change log: only web pages open.
    Q_INVOKABLE void openLink(const QString &link);

signals:
    void containerChanged();
    void releaseChanged();
    void stateChanged();
    // The dialog closes itself.
    void closeRequested();

private:
    static QCoro::Task<void> runUpdate(QPointer<NewVersionDialogModel> self, std::shared_ptr<AppUpdater> updater,
                                       RemoteVersionEntity release);
    static QCoro::Task<void> runIgnore(QPointer<NewVersionDialogModel> self, QPointer<ProviderContainer> container,
                                       RemoteVersionEntity release);
    void openPage() const;
    std::shared_ptr<AppUpdater> updater() const;

    QPointer<ProviderContainer> m_container;
    RemoteVersionEntity m_release;
    bool m_canIgnore = false;
    QString m_linkColor = QStringLiteral("#293CA0");
    Subscription m_watch;
};

} // namespace wendrake
