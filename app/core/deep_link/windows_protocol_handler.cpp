/*
 * Builds the registry texts for scheme registration (key path, display name and quoted command
 * line) and checks whether a path lies in a temporary folder.
 */
#include "core/deep_link/windows_protocol_handler.h"

#include <algorithm>
#include <cwctype>

namespace wendrake {

namespace {

std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

} // namespace

std::wstring WindowsProtocolHandler::_regPrefix(const std::wstring &scheme)
{
    return L"SOFTWARE\\Classes\\" + scheme;
}

std::wstring WindowsProtocolHandler::_displayName(const std::wstring &scheme)
{
    std::wstring name = scheme;
    // Only the first character changes: "clash" gives "URL:Clash", and an empty scheme gives
    // "URL:".
    if (!name.empty())
        name[0] = wchar_t(std::towupper(name[0]));
    return L"URL:" + name;
}

std::wstring WindowsProtocolHandler::_sanitize(const std::wstring &argumentTemplate)
{
    std::wstring replaced;
    for (std::size_t i = 0; i < argumentTemplate.size(); ++i) {
        // compare with a count past the end compares fewer characters, so a trailing '%' is copied
        // as is, and ++i skips the 's'. Example: "-u %s" becomes "-u %1" and is then wrapped in
        // quotes.
        if (argumentTemplate.compare(i, 2, L"%s") == 0) {
            replaced += L"%1";
            ++i;
        } else {
            replaced += argumentTemplate[i];
        }
    }
    std::wstring escaped;
    for (wchar_t c : replaced) {
        if (c == L'"')
            escaped += L'\\';
        escaped += c;
    }
    return L"\"" + escaped + L"\"";
}

std::wstring WindowsProtocolHandler::_command(const std::wstring &executable,
                                              const std::vector<std::wstring> &argumentTemplates)
{
    std::wstring command = L"\"" + executable + L"\"";
    for (const auto &argument : argumentTemplates)
        command += L" " + _sanitize(argument);
    return command;
}

bool WindowsProtocolHandler::_isInTempDir(const std::wstring &path, const std::vector<std::wstring> &temporaryFolders)
{
    const std::wstring p = lower(path);
    for (const auto &folder : temporaryFolders) {
        std::wstring candidate = lower(folder);
        // Trailing slashes are stripped and one backslash added, so C:\Temp matches C:\Temp\x but
        // not C:\Temporary\x; a folder made only of slashes is skipped.
        while (!candidate.empty() && (candidate.back() == L'\\' || candidate.back() == L'/'))
            candidate.pop_back();
        if (candidate.empty())
            continue;
        candidate += L'\\';
        if (p.rfind(candidate, 0) == 0)
            return true;
    }
    return p.find(L"\\appdata\\local\\temp\\") != std::wstring::npos;
}

} // namespace wendrake
