#pragma once

#include <QString>

#include <expected>
#include <memory>

namespace wendrake {

// Starts a downloaded installer as a program of its own. Tests put a recorder in its place.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Detached, without a console and without any of this program's handles; the error's text
    // when it could not be started.
    virtual std::expected<void, QString> startDetached(const QString &path) = 0;
};

// Windows starts the setup program; elsewhere nothing downloaded is ever started.
std::shared_ptr<InstallerLauncher> platformInstallerLauncher();

} // namespace wendrake
