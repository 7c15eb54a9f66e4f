#pragma once

// Start at login on Windows in plain Win32 (no Qt): the current user's run list with its
// approval value, or a shortcut in the start-up folder for a store-package install.

#include <string>

namespace wendrake::win {

// Whether the run list starts `command` under `name`: the run value equals it exactly and the
// approval value is absent, shorter than 2 bytes or has an even first byte.
bool runEntryEnabled(const std::wstring &name, const std::wstring &command, std::wstring *error);
// Writes the run value and the 12-byte approval value (first byte 2, the rest 0).
bool writeRunEntry(const std::wstring &name, const std::wstring &command, std::wstring *error);
// Removes both values; absent values are no failure.
bool removeRunEntry(const std::wstring &name, std::wstring *error);

// "<start-up folder>\<name>.lnk".
std::wstring startupShortcutPath(const std::wstring &name, std::wstring *error);
bool startupShortcutExists(const std::wstring &name, std::wstring *error);
bool writeStartupShortcut(const std::wstring &name, const std::wstring &program, const std::wstring &arguments,
                          std::wstring *error);
bool removeStartupShortcut(const std::wstring &name, std::wstring *error);

} // namespace wendrake::win
