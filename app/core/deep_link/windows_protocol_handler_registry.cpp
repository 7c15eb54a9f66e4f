/*
 * Writes the per-user registry keys that open the running executable for a URL scheme. It skips
 * executables in temporary folders and keys whose command already matches.
 */
#include "core/deep_link/windows_protocol_handler.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace wendrake {

namespace {

// The default value of the key as a string; none when missing or unreadable.
std::optional<std::wstring> _regGetString(HKEY hive, const std::wstring &keyPath)
{
    // The first call has no buffer and only reports the needed size in bytes; the buffer gets one
    // spare wide character so the text stays terminated.
    DWORD size = 0;
    if (RegGetValueW(hive, keyPath.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(hive, keyPath.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer.data());
}

LSTATUS _regCreateStringKey(HKEY hive, const std::wstring &keyPath, const std::wstring &valueName,
                            const std::wstring &data)
{
    const DWORD bytes = DWORD((data.size() + 1) * sizeof(wchar_t));
    // An empty value name writes the key's default value; the byte count includes the terminating
    // zero.
    return RegSetKeyValueW(hive, keyPath.c_str(), valueName.empty() ? nullptr : valueName.c_str(), REG_SZ,
                           data.c_str(), bytes);
}

std::wstring executablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        // GetModuleFileNameW fills the whole buffer when the path is cut off, so the buffer
        // doubles until the result fits; a return of 0 means failure and yields an empty path.
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::vector<std::wstring> WindowsProtocolHandler::_temporaryFolders()
{
    std::vector<std::wstring> folders;
    wchar_t temp[MAX_PATH + 2];
    if (const DWORD n = GetTempPathW(MAX_PATH + 1, temp); n > 0)
        folders.emplace_back(temp, n);
    for (const wchar_t *name : {L"TEMP", L"TMP"}) {
        // With a null buffer the call returns the length needed, including the terminator; an
        // unset variable returns 0 and is skipped.
        const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
        if (n == 0)
            continue;
        std::vector<wchar_t> value(n);
        if (GetEnvironmentVariableW(name, value.data(), n) > 0)
            folders.emplace_back(value.data());
    }
    return folders;
}

void WindowsProtocolHandler::registerScheme(const std::wstring &scheme) const
{
    const std::wstring executable = executablePath();
    if (executable.empty() || _isInTempDir(executable, _temporaryFolders()))
        return;
    const std::wstring prefix = _regPrefix(scheme);
    const std::wstring commandKey = prefix + L"\\shell\\open\\command";
    const std::wstring command = _command(executable, {L"%s"});
    // An equal command means the keys already point here, so nothing is rewritten; a missing or
    // unreadable value compares unequal and triggers the writes.
    if (_regGetString(HKEY_CURRENT_USER, commandKey) == command)
        return;
    _regCreateStringKey(HKEY_CURRENT_USER, prefix, L"", _displayName(scheme));
    _regCreateStringKey(HKEY_CURRENT_USER, prefix, L"URL Protocol", L"");
    _regCreateStringKey(HKEY_CURRENT_USER, commandKey, L"", command);
}

} // namespace wendrake
