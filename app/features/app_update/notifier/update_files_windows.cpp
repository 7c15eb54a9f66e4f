/*
 * Windows form of the update-file checks. A path must not be a reparse point, which covers links
 * and junctions, and its owner must be the same SID as the user running this process.
 * ensureOwnFolder creates a missing folder first; checkOwnFile only checks. A held file is a
 * handle that shares reading alone, so others cannot write, rename or delete the file until it is
 * closed.
 */
#include "features/app_update/notifier/update_files.h"

#include "core/directories/private_files.h"

#include <QDir>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

namespace wendrake {

namespace {

QString windowsError(const QString &path, DWORD code)
{
    return QStringLiteral("[%1]: error %2").arg(path).arg(code);
}

// The user this program runs as.
std::vector<BYTE> currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The first call only reports the size needed; the second fills the buffer of that size.
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    // An empty result means the user could not be read, and ownedByUser then treats every path as
    // foreign.
    if (!ok)
        return {};
    const auto *user = reinterpret_cast<TOKEN_USER *>(buffer.data());
    const DWORD length = GetLengthSid(user->User.Sid);
    std::vector<BYTE> sid(length);
    CopySid(length, sid.data(), user->User.Sid);
    return sid;
}

std::expected<void, QString> ownedByUser(const QString &path, const char *what)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::unexpected(windowsError(path, GetLastError()));
    // Refused before the owner is read, so a link is never judged by its target's owner.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return std::unexpected(QStringLiteral("[%1] is a link").arg(path));
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                               nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        return std::unexpected(windowsError(path, status));
    std::vector<BYTE> user = currentUserSid();
    // owner points into descriptor, so it is compared before the descriptor is freed.
    const bool mine = !user.empty() && owner && EqualSid(owner, user.data());
    LocalFree(descriptor);
    if (!mine)
        return std::unexpected(QStringLiteral("the %1 [%2] belongs to another user").arg(QString::fromLatin1(what), path));
    return {};
}

class WindowsHeldFile final : public HeldFile {
public:
    explicit WindowsHeldFile(HANDLE handle) : m_handle(handle) {}
    ~WindowsHeldFile() override { CloseHandle(m_handle); }

private:
    HANDLE m_handle;
};

} // namespace

std::expected<void, QString> ensureOwnFolder(const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Creation is tried only when the path is missing; an existing path goes straight to the
    // checks.
    if (GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES && !makePrivateDir(path))
        return std::unexpected(QStringLiteral("could not create the folder [%1]").arg(path));
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::unexpected(QStringLiteral("[%1] is not a folder").arg(path));
    return ownedByUser(path, "folder");
}

std::expected<void, QString> checkOwnFile(const QString &path)
{
    return ownedByUser(path, "file");
}

std::expected<std::unique_ptr<HeldFile>, QString> HeldFile::hold(const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Others may read it (the installer must) but neither write, rename nor delete it.
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(windowsError(path, GetLastError()));
    return std::unique_ptr<HeldFile>(new WindowsHeldFile(handle));
}

} // namespace wendrake
