#pragma once

// The URL-scheme registrar for Windows, in plain Win32 (no Qt) so that it builds with the mingw
// cross compiler. The text rules below compile everywhere and are tested on every platform; the
// registry calls exist only on Windows.

#include <optional>
#include <string>
#include <vector>

namespace wendrake {

class WindowsProtocolHandler {
public:
    // Registers `scheme` for the running executable under the current user; failures of the
    // registry calls go unnoticed (the next start tries again, as the command still differs).
    void registerScheme(const std::wstring &scheme) const;

    // "SOFTWARE\Classes\<scheme>"
    static std::wstring _regPrefix(const std::wstring &scheme);
    // "URL:" and the scheme with its first character in upper case.
    static std::wstring _displayName(const std::wstring &scheme);
    // "%s" becomes "%1", double quotes are escaped with a backslash, the whole is quoted.
    static std::wstring _sanitize(const std::wstring &argumentTemplate);
    // The quoted executable, a blank, then each prepared argument template, joined by blanks.
    static std::wstring _command(const std::wstring &executable, const std::vector<std::wstring> &argumentTemplates);
    // Whether the path lies in one of the temporary folders (the system's, TEMP and TMP) or
    // anywhere under "\appdata\local\temp\"; letter case ignored.
    static bool _isInTempDir(const std::wstring &path, const std::vector<std::wstring> &temporaryFolders);
    // The system temporary directory and the TEMP and TMP variables, where set.
    static std::vector<std::wstring> _temporaryFolders();
};

} // namespace wendrake
