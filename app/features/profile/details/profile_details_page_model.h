/*
 * Declares the QML element for the profile details page: two writable inputs, the container and
 * the profile id, plus read-only properties computed from the notifier's state. Most properties
 * notify through one changed signal. initialName and configText notify through loadedProfile and
 * loadedConfig, which fire once each, so a binding gets their loaded values once instead of on
 * every edit. The editor and the plain line model are fixed child objects. The invokable setters
 * and save turn page input into notifier calls.
 */
#pragma once

#include "core/provider/provider.h"
#include "features/profile/details/json_editor/json_editor_model.h"
#include "features/profile/details/profile_details_notifier.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace wendrake {

// What the details page shows of its notifier's state, every text chosen here, and the page's
// actions: the override's fields, the configuration and Save.
class ProfileDetailsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileIdChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorShort READ errorShort NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString initialName READ initialName NOTIFY loadedProfile)
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    Q_PROPERTY(bool isRemote READ isRemote NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(bool autoUpdateDisabled READ autoUpdateDisabled NOTIFY changed)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(double sliderMax READ sliderMax NOTIFY changed)
    Q_PROPERTY(QString sliderLabel READ sliderLabel NOTIFY changed)
    Q_PROPERTY(QString intervalText READ intervalText NOTIFY changed)
    Q_PROPERTY(QString adminText READ adminText NOTIFY changed)
    Q_PROPERTY(bool adminResettable READ adminResettable NOTIFY changed)
    Q_PROPERTY(QString lastUpdateText READ lastUpdateText NOTIFY changed)
    Q_PROPERTY(bool hasSubInfo READ hasSubInfo NOTIFY changed)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString expireText READ expireText NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString configStatus READ configStatus NOTIFY changed)
    Q_PROPERTY(QString configError READ configError NOTIFY changed)
    Q_PROPERTY(QString configText READ configText NOTIFY loadedConfig)
    Q_PROPERTY(wendrake::JsonEditorModel *editor READ editor CONSTANT)
    // A configuration that is not JSON the editor takes, as lines for the same line editor.
    Q_PROPERTY(wendrake::JsonLineModel *plainLines READ plainLines CONSTANT)
public:
    explicit ProfileDetailsPageModel(QObject *parent = nullptr);
    ~ProfileDetailsPageModel() override;

    // Exposed to QML as a plain QObject. setContainer casts it, and any other type leaves the
    // model unattached.
    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    QString profileId() const { return m_id; }
    void setProfileId(const QString &id);

    QString status() const;
    QString errorShort() const;
    QString errorText() const;
    QString initialName() const;
    QString nameError() const { return m_nameError; }
    bool isRemote() const;
    QString url() const;
    // False when no override is set, because the default override is read.
    bool autoUpdateDisabled() const { return currentOverride().isAutoUpdateDisable; }
    double sliderValue() const;
    // The slider's range is at least 96 and grows to fit a larger value, so 120 gives 120.
    double sliderMax() const { return std::max(96.0, sliderValue()); }
    QString sliderLabel() const;
    QString intervalText() const;
    QString adminText() const;
    // True when the override holds any admin preference other than unset.
    bool adminResettable() const { return currentOverride().adminPreference != UserAdminPreference::unset; }
    QString lastUpdateText() const;
    bool hasSubInfo() const;
    QString uploadText() const;
    QString downloadText() const;
    QString totalText() const;
    QString expireText() const;
    bool saveEnabled() const;
    bool saving() const;
    QString configStatus() const;
    QString configError() const;
    QString configText() const;
    JsonEditorModel *editor() const { return m_editor; }
    JsonLineModel *plainLines() const { return m_plainLines; }

    Q_INVOKABLE void setName(const QString &name);
    Q_INVOKABLE void setAutoUpdateDisabled(bool disabled);
    Q_INVOKABLE void setInterval(double hours);
    Q_INVOKABLE void resetAdmin();
    Q_INVOKABLE void setPlainContent(const QString &text);
    // Checks the name, delivers the editor's pending change and saves; closeRequested after a
    // save when nothing changed while it ran.
    Q_INVOKABLE void save();
    // The same as a task, for tests: true when the page asked to close.
    QCoro::Task<bool> saveNow();

    // Empty until attach has found both a container and an id.
    std::shared_ptr<ProfileDetailsNotifier> notifier() const { return m_notifier; }

signals:
    void containerChanged();
    void profileIdChanged();
    void changed();
    void loadedProfile();
    void loadedConfig();
    void nameErrorChanged();
    // Emitted only by saveNow, after a successful save with no edit reported during it.
    void closeRequested();

private:
    void attach();
    void refresh();
    const ProfileDetailsState *loadedState() const;
    UserOverride currentOverride() const;
    void changeOverride(const std::function<void(UserOverride &)> &edit);

    // Becomes null when the container is destroyed. saveNow checks it before showing its toast.
    QPointer<ProviderContainer> m_container;
    QString m_id;
    std::shared_ptr<ProfileDetailsNotifier> m_notifier;
    // Holds the listener registered in attach, which calls refresh for the rest of this model's
    // life.
    Subscription m_listening;
    // Both models are owned through the QObject parent and are never replaced.
    JsonEditorModel *m_editor;
    JsonLineModel *m_plainLines;
    QString m_nameError;
    // Guards that fire loadedProfile and loadedConfig once each. m_configShown also decides
    // whether configStatus can report json.
    bool m_profileShown = false;
    bool m_configShown = false;
    // True only from the start of the editor flush until the notifier's save begins.
    bool m_saving = false;
};

} // namespace wendrake
