/*
 * Starts a downloaded installer as its own process on Windows: first directly, with no inherited
 * handles and no console, and, when Windows answers that the program needs elevation, through the
 * shell so the consent prompt can appear. Failures come back as text naming the call and the
 * system error code.
 */
#include "features/app_update/notifier/installer_launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace wendrake {

namespace {

QString lastErrorText(const char *step)
{
    return QStringLiteral("%1 failed (error %2)").arg(QString::fromLatin1(step)).arg(GetLastError());
}

class WindowsInstallerLauncher final : public InstallerLauncher {
public:
    std::expected<void, QString> startDetached(const QString &path) override
    {
        std::wstring application = path.toStdWString();
        // The path is quoted so that one with spaces stays a single argument.
        std::wstring commandLine = L"\"" + application + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        // No handle of ours goes with it, and it gets no console.
        if (CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                           DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                           &startup, &process)) {
            // Both handles are closed at once because the process is never waited on.
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return {};
        }
        // Only the elevation error gets the shell fallback; any other failure is returned as is.
        if (GetLastError() != ERROR_ELEVATION_REQUIRED)
            return std::unexpected(lastErrorText("CreateProcessW"));
        // A setup program that asks for administrator rights goes through the shell's consent prompt.
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        // NOASYNC makes the call finish before returning; NOCLOSEPROCESS hands back a process
        // handle, closed below when present.
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = L"open";
        info.lpFile = application.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&info))
            return std::unexpected(lastErrorText("ShellExecuteExW"));
        if (info.hProcess)
            CloseHandle(info.hProcess);
        return {};
    }
};

} // namespace

std::shared_ptr<InstallerLauncher> platformInstallerLauncher()
{
    return std::make_shared<WindowsInstallerLauncher>();
}

} // namespace wendrake
