#include "features/app_update/notifier/installer_launcher.h"

namespace wendrake {

namespace {

// This platform updates through the release page in the browser.
class NoInstallerLauncher final : public InstallerLauncher {
public:
    std::expected<void, QString> startDetached(const QString &) override
    {
        return std::unexpected(QStringLiteral("installers are not started on this platform"));
    }
};

} // namespace

std::shared_ptr<InstallerLauncher> platformInstallerLauncher()
{
    return std::make_shared<NoInstallerLauncher>();
}

} // namespace wendrake
