/*
 * Reads and writes the current user's start-at-login settings through Win32 registry and shell
 * calls, and is compiled only on Windows. A value in the run list holds the command, and a binary
 * value of the same name under StartupApproved decides whether it counts as on. Store-package
 * installs use a .lnk file in the start-up folder instead, made through the ShellLink COM object.
 * Each function reports failure by returning false or an empty path and, when error is non-null,
 * filling it in through fail.
 */
#include "features/auto_start/platform/win_auto_start.h"

#ifdef _WIN32

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

namespace wendrake::win {

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Formats the message as "what (status)", for example "writing the run list failed (5)". A null
// error drops the text, and the caller sees only the return value.
void fail(std::wstring *error, const wchar_t *what, LONG status)
{
    if (error)
        *error = std::wstring(what) + L" (" + std::to_wstring(status) + L")";
}

} // namespace

bool runEntryEnabled(const std::wstring &name, const std::wstring &command, std::wstring *error)
{
    DWORD size = 0;
    // With no buffer, this first call only asks for the size of the value in bytes.
    LONG status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size);
    // A missing value means there is no entry: it is off, and this is not an error.
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS) {
        fail(error, L"reading the run list failed", status);
        return false;
    }
    // One extra zero-filled wchar_t keeps the text terminated; 40 bytes gives 21 characters.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, data.data(), &size);
    if (status != ERROR_SUCCESS) {
        fail(error, L"reading the run list failed", status);
        return false;
    }
    // The command must match exactly, quoting and arguments included, so an entry in any other
    // form reads as off.
    if (std::wstring(data.data()) != command)
        return false;
    BYTE approval[64] = {};
    DWORD approvalSize = sizeof(approval);
    status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str(), RRF_RT_REG_BINARY, nullptr, approval,
                          &approvalSize);
    // With no approval value, the run entry counts as on.
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
        fail(error, L"reading the start-up approval failed", status);
        return false;
    }
    // A complete approval value shorter than 2 bytes also counts as on.
    if (status == ERROR_SUCCESS && approvalSize < 2)
        return true;
    // Otherwise the parity of the first byte decides: even is on, odd is off.
    return approval[0] % 2 == 0;
}

bool writeRunEntry(const std::wstring &name, const std::wstring &command, std::wstring *error)
{
    // The byte count includes the terminating null; a 30-character command gives 62 bytes.
    const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    LONG status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), REG_SZ, command.c_str(), bytes);
    if (status != ERROR_SUCCESS) {
        fail(error, L"writing the run list failed", status);
        return false;
    }
    // The approval value is written every time, so an earlier off value cannot keep the new entry
    // from reading as on; its first byte is even.
    const BYTE approved[12] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    status = RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str(), REG_BINARY, approved, sizeof(approved));
    if (status != ERROR_SUCCESS) {
        fail(error, L"writing the start-up approval failed", status);
        return false;
    }
    return true;
}

bool removeRunEntry(const std::wstring &name, std::wstring *error)
{
    // Both keys are tried in order, and a missing value in either is fine. The first real failure
    // stops the loop, so a failed run-list delete leaves the approval value in place.
    for (const wchar_t *key : {kRunKey, kApprovedKey}) {
        const LONG status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            fail(error, L"removing the start-at-login entry failed", status);
            return false;
        }
    }
    return true;
}

std::wstring startupShortcutPath(const std::wstring &name, std::wstring *error)
{
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &folder);
    if (FAILED(result)) {
        // The HRESULT is cast so that it fits fail's status parameter.
        fail(error, L"the start-up folder is unknown", static_cast<LONG>(result));
        return {};
    }
    std::wstring path = std::wstring(folder) + L"\\" + name + L".lnk";
    CoTaskMemFree(folder);
    return path;
}

bool startupShortcutExists(const std::wstring &name, std::wstring *error)
{
    const std::wstring path = startupShortcutPath(name, error);
    // Existence alone counts; the shortcut's target and arguments are not compared.
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool writeStartupShortcut(const std::wstring &name, const std::wstring &program, const std::wstring &arguments,
                          std::wstring *error)
{
    const std::wstring path = startupShortcutPath(name, error);
    if (path.empty())
        return false;
    // COM is initialised just for this call. The result is kept so that CoUninitialize runs only
    // after a successful init, and S_FALSE counts as success.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void **>(&link));
    if (SUCCEEDED(result)) {
        link->SetPath(program.c_str());
        link->SetArguments(arguments.c_str());
        IPersistFile *file = nullptr;
        result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
        if (SUCCEEDED(result)) {
            result = file->Save(path.c_str(), TRUE);
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    // Only the results of CoCreateInstance, QueryInterface and Save decide whether the write
    // succeeded.
    if (FAILED(result)) {
        fail(error, L"writing the start-up shortcut failed", static_cast<LONG>(result));
        return false;
    }
    return true;
}

bool removeStartupShortcut(const std::wstring &name, std::wstring *error)
{
    const std::wstring path = startupShortcutPath(name, error);
    if (path.empty())
        return false;
    // A shortcut that is already gone counts as removed.
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        fail(error, L"removing the start-up shortcut failed", static_cast<LONG>(GetLastError()));
        return false;
    }
    return true;
}

} // namespace wendrake::win

#endif
