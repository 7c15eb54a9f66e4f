/*
 * Supplies the desktop core interface as one object that is both the tunnel-capable interface and
 * the background service settings, so holders of the interface reach the service choices.
 */
#include "quorvelcore/admin_bg/admin_bg_service_settings.h"
#include "quorvelcore/admin_bg/core_interface_desktop_tun.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

namespace wendrake {
namespace {

// The connection finds the service choices on the interface it holds.
class DesktopCoreInterface final : public CoreInterfaceDesktopTun, public AdminBgServiceSettings {
public:
    // Routes the settings calls to the tunnel interface's own setters.
    void setUseAdminBgService(bool use) override { CoreInterfaceDesktopTun::setUseAdminBgService(use); }
    void setConfirmAdminBgStart(Confirm confirm) override
    {
        CoreInterfaceDesktopTun::setConfirmAdminBgStart(std::move(confirm));
    }
};

} // namespace

std::unique_ptr<CoreInterface> getCoreInterface()
{
    return std::make_unique<DesktopCoreInterface>();
}

} // namespace wendrake
