#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/profile/details/profile_details_state.h"
#include "features/profile/model/profile_failure.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace wendrake {

class ProfileRepository;

// The details page's profile and editable configuration, what the page changed, and the save.
class ProfileDetailsNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ProfileDetailsNotifier)
public:
    using State = AsyncValue<ProfileDetailsState, ProfileFailure>;

    ProfileDetailsNotifier(ProviderContainer &container, QString id);

    const QString &id() const { return m_id; }
    const State &state() const { return m_state; }
    // Bumped by every change the page reports; a save compares it before and after.
    quint64 changeCount() const { return m_changes; }

    void setContent(QString content);
    void setUserOverride(UserOverride userOverride);
    // True when the profile was stored. False at once while another save runs.
    QCoro::Task<bool> save();
    // Runs the action with the save state loading; none when no state is loaded or one runs.
    // Changes made meanwhile stay.
    QCoro::Task<std::optional<bool>> doAsync(std::function<QCoro::Task<bool>()> action);

    void dispose() { m_disposed = true; }

private:
    QCoro::Task<void> build();
    static QCoro::Task<EditableConfig> loadConfig(std::shared_ptr<ProfileRepository> repository, QString id);
    QCoro::Task<bool> saveAction(ProfileDetailsState snapshot);
    void setState(State next);
    void update(const ProfileDetailsState::Changes &changes);

    QPointer<ProviderContainer> m_container;
    QString m_id;
    State m_state = State::loading();
    quint64 m_changes = 0;
    bool m_disposed = false;
};

extern const FamilyProvider<std::shared_ptr<ProfileDetailsNotifier>, QString> profileDetailsNotifierProvider;

} // namespace wendrake
