#pragma once

#include "core/preferences/general_preferences.h"
#include "core/provider/provider.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace wendrake {

// The chosen order of the profile list, kept in Preferences::profilesSort; its state follows the
// preference.
class ProfilesSortNotifier : public Notifier {
    Q_OBJECT
    Q_PROPERTY(QString by READ byName NOTIFY stateChanged)
    Q_PROPERTY(QString mode READ modeName NOTIFY stateChanged)
public:
    using Preference = std::shared_ptr<PreferencesNotifier<ProfilesSortChoice, QString>>;

    explicit ProfilesSortNotifier(Preference preference);

    ProfilesSortChoice state() const { return m_preference->state(); }
    QString byName() const { return profilesSortName(state().by); }
    QString modeName() const { return sortModeName(state().mode); }

    // Names from A to Z, update times newest first.
    QCoro::Task<void> changeSort(ProfilesSort by);
    QCoro::Task<void> toggleMode();

    // "name" or "lastUpdate"; anything else is ignored.
    Q_INVOKABLE void changeSortByName(const QString &by);
    Q_INVOKABLE void toggle();

private:
    Preference m_preference;
};

extern const Provider<std::shared_ptr<ProfilesSortNotifier>> profilesSortNotifierProvider;

} // namespace wendrake
