#pragma once

#include "core/preferences/general_preferences.h"
#include "core/provider/provider.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>

namespace wendrake {

// The order of the profile list, kept in the preference "profiles_sort".
class ProfilesSortNotifier : public Notifier {
    Q_OBJECT
public:
    using Preference = PreferencesNotifier<ProfilesSortChoice, QString>;

    explicit ProfilesSortNotifier(std::shared_ptr<Preference> preference);

    ProfilesSortChoice state() const { return m_preference->state(); }

    // Another key: names ascending, update times newest first.
    QCoro::Task<void> changeSort(ProfilesSort by);
    // The same key, the other direction.
    QCoro::Task<void> toggleMode();

private:
    std::shared_ptr<Preference> m_preference;
};

extern const Provider<std::shared_ptr<ProfilesSortNotifier>> profilesSortNotifierProvider;

} // namespace wendrake
