#pragma once

#include "core/provider/provider.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/overview/profiles_list_model.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

class ProfilesNotifier;

// The profiles page and its tiles: the list of `profilesNotifierProvider` as rows, the page's
// actions and each tile's selection and menu. Keeps the list provider alive while it exists.
class ProfilesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // The short error text of a failed list; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(ProfilesListModel *profiles READ profiles CONSTANT)
public:
    explicit ProfilesPageModel(QObject *parent = nullptr);
    ~ProfilesPageModel() override;

    QObject *container() const;
    void setContainer(QObject *container);
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    ProfilesListModel *profiles() { return &m_rows; }

    // Page actions.
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void removeInactive();
    Q_INVOKABLE void sort();
    Q_INVOKABLE void addProfile();

    // Tile actions, by profile id.
    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void togglePin(const QString &id);
    Q_INVOKABLE void update(const QString &id);
    Q_INVOKABLE void share(const QString &id);
    Q_INVOKABLE void edit(const QString &id);
    Q_INVOKABLE void remove(const QString &id);

    // The flows, awaited by tests.
    QCoro::Task<void> removeInactiveFlow();
    QCoro::Task<void> selectFlow(QString id);
    QCoro::Task<void> removeFlow(QString id);
    QCoro::Task<void> togglePinFlow(QString id);

signals:
    void containerChanged();
    void stateChanged();

private:
    void follow(std::shared_ptr<ProfilesNotifier> notifier);
    void rebuildRows();
    void followUpdates();
    std::optional<ProfileEntity> profileOf(const QString &id) const;
    void setSelecting(const QString &id, bool selecting);
    void showError(const Error &error);

    QPointer<ProviderContainer> m_container;
    Subscription m_notifierSubscription;
    Subscription m_anyProfileSubscription;
    std::shared_ptr<ProfilesNotifier> m_notifier;
    QMetaObject::Connection m_notifierConnection;
    std::vector<ProfileEntity> m_profiles;
    std::map<QString, Subscription> m_updateSubscriptions;
    QSet<QString> m_selecting;
    ProfilesListModel m_rows;
    bool m_loading = true;
    QString m_errorText;
};

} // namespace wendrake
