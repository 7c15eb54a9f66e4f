#pragma once

#include "core/logger/logger.h"
#include "core/preferences/general_preferences.h"
#include "core/provider/provider.h"
#include "core/utils/stream.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_failure.h"
#include "features/profile/overview/inactive_profiles.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace wendrake {

// The live list of every profile in the chosen order, and the operations on profiles that the
// profiles page and its tiles call. Rebuilt (a new subscription) when the order changes.
class ProfilesNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ProfilesNotifier)
public:
    using State = AsyncValue<std::vector<ProfileEntity>>;

    ProfilesNotifier(ProviderContainer &container, ProfilesSortChoice sort);

    const State &state() const { return m_state; }
    const ProfilesSortChoice &sort() const { return m_sort; }

    // Awaits the profile store, then follows its list.
    void start();
    void dispose();

    QCoro::Task<ProfileResult<>> selectActiveProfile(QString id);
    // Deletes and confirms with a toast; a failure goes back to the caller without one.
    QCoro::Task<ProfileResult<>> deleteProfile(ProfileEntity profile);
    // One after the other, the active profile last; never fails, the toast tells how many went.
    // Gives the number deleted.
    QCoro::Task<int> deleteProfiles(std::vector<ProfileEntity> profiles);
    QCoro::Task<ProfileResult<>> togglePin(ProfileEntity profile);
    // The full configuration the core builds for the profile.
    QCoro::Task<ProfileResult<QString>> generateConfig(ProfileEntity profile);
    QCoro::Task<ProfileResult<std::vector<InactiveEntry>>> findInactive();

private:
    void setState(State next);
    static QCoro::Task<void> follow(QPointer<ProfilesNotifier> self);
    // The one road by which profiles are deleted here.
    QCoro::Task<ProfileResult<>> remove(ProfileEntity profile);
    QCoro::Task<void> showToast(bool success, QString key, QVariantMap params);

    QPointer<ProviderContainer> m_container;
    ProfilesSortChoice m_sort;
    State m_state;
    StreamSubscription m_subscription;
    bool m_disposed = false;
};

extern const Provider<std::shared_ptr<ProfilesNotifier>> profilesNotifierProvider;

} // namespace wendrake
