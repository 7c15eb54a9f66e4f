#pragma once

#include "core/model/failures.h"
#include "core/provider/provider.h"
#include "features/profile/model/profile_entity.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace wendrake {

// What the connection asks of the user and of the profile store. Kept behind one small interface
// so that the connection does not depend on how the dialogs are drawn.
class ConnectionPrompts {
public:
    enum class VpnChoice { connectWithAdmin, switchToSystemProxy, cancel };
    enum class ProxyChoice { runAsAdmin, continueWithout, cancel };
    struct ProxyAnswer {
        ProxyChoice choice = ProxyChoice::cancel;
        bool remember = false;
    };

    virtual ~ConnectionPrompts() = default;

    virtual QCoro::Task<VpnChoice> askVpnAdmin();
    // (cancel, false) when dismissed.
    virtual QCoro::Task<ProxyAnswer> askProxyAdmin(std::vector<qcore::AdminNeededProxy> proxies);
    // True when `pending` finished before the user left the waiting dialog; its error is passed on.
    virtual QCoro::Task<bool> runWhileAdminWaiting(std::function<QCoro::Task<void>()> pending);
    // True only when the user agreed to the outside service's terms.
    virtual QCoro::Task<bool> askWarpLicense();
    virtual QCoro::Task<bool> askPsiphonLicense();
    // Completes when the alert is closed.
    virtual QCoro::Task<void> showAlert(PresentationPair pair);
    virtual void showInfoToast(QString message);
    virtual QCoro::Task<void> showWindow();

    // Stores the profile's changed choices with its current configuration; a failure is its text.
    virtual QCoro::Task<std::expected<void, QString>> storeProfileChoices(ProfileEntity changed);
    // Downloads a remote profile's configuration again.
    virtual QCoro::Task<std::expected<void, QString>> downloadAgain(QString url);
};

// The dialog service's questions, the profile store and the toast controller.
extern const Provider<std::shared_ptr<ConnectionPrompts>> connectionPromptsProvider;

} // namespace wendrake
