#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/profile/notifier/add_profile_notifier.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace wendrake {

// Downloads one remote profile again. One per profile id; a second update of the same profile
// while one runs is ignored, updates of different profiles run side by side.
class UpdateProfileNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(UpdateProfileNotifier)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
public:
    static constexpr std::chrono::milliseconds resetDelay{2000};

    UpdateProfileNotifier(ProviderContainer &container, QString id);

    const QString &id() const { return m_id; }
    const ProfileActionState &state() const { return m_state; }
    bool loading() const { return m_state.isLoading(); }

    // False when it was ignored because an update of this profile is already running. A bulk
    // update opens no dialog and plays no haptic.
    QCoro::Task<bool> updateProfile(RemoteProfileEntity profile, bool isBulk = false);

    void dispose() { m_reset.stop(); }

private:
    void setState(ProfileActionState next);
    QCoro::Task<ProfileResult<>> download(RemoteProfileEntity profile);
    QCoro::Task<void> reconnectIfActive(std::shared_ptr<ProfileRepository> repository, QString id);

    QPointer<ProviderContainer> m_container;
    QString m_id;
    ProfileActionState m_state = ProfileActionState::data(std::nullopt);
    QTimer m_reset;
};

// Kept 60 s after its last listener left.
extern const FamilyProvider<std::shared_ptr<UpdateProfileNotifier>, QString> updateProfileNotifierProvider;

} // namespace wendrake
