#pragma once

#include "core/failure/error_presenter.h"
#include "core/provider/provider.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_failure.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace wendrake {

class Translations;

// What the profile actions ask of the rest of the application: the failure dialogs and the
// reconnect after the active profile changed. Kept behind one interface so that the actions do
// not depend on how dialogs are drawn.
class ProfileActionHost {
public:
    virtual ~ProfileActionHost() = default;

    // The download-failure dialog of a failed subscription download.
    virtual QCoro::Task<void> showDownloadFailure(ProfileFailure failure, QString caption);
    virtual QCoro::Task<void> showAlert(AlertPresentation alert);
    // Acts only while a connection runs.
    virtual QCoro::Task<void> reconnect(ProfileEntity profile);
};

// The connection's reconnect and the dialog service's alert and download-failure dialog.
extern const Provider<std::shared_ptr<ProfileActionHost>> profileActionHostProvider;

// A download failure opens its dialog; any other failure an alert titled with the caption.
QCoro::Task<void> showProfileFailure(std::shared_ptr<ProfileActionHost> host, const Translations &t,
                                     ProfileFailure failure, QString caption);

} // namespace wendrake
