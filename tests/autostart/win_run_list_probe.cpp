// The Windows start-at-login entry in plain Win32, cross-compiled and run under Wine: the run list
// with its approval value, and the start-up shortcut of a store-package install.
#include "features/auto_start/platform/win_auto_start.h"

#include <windows.h>

#include <cstdio>

using namespace wendrake::win;

namespace {
// Counts failed checks; main turns any nonzero count into exit status 1, so the runner sees
// failure without a test framework.
int failures = 0;
// Prints the label of each failed check and carries on, so one run reports every broken
// expectation rather than stopping at the first.
void check(bool ok, const char *what)
{
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what);
    }
}
// The per-user approval key, read and written here with the raw registry API so the test can
// inspect and tamper with the bytes stored beside the run-list value.
const wchar_t kApproved[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
} // namespace

int main()
{
    std::wstring error;
    const std::wstring name = L"WendrakeProbe";
    const std::wstring command = L"\"C:\\Program Files\\Wendrake\\Wendrake.exe\" --autostart";
    // Clears anything left by an earlier run; the result is ignored because there may be nothing
    // to remove yet.
    removeRunEntry(name, &error);
    check(!runEntryEnabled(name, command, &error), "no entry is off");
    check(writeRunEntry(name, command, &error), "the entry is written");
    check(runEntryEnabled(name, command, &error), "the written entry is on");
    // Enabled is judged against the exact command, so the same path without the --autostart
    // argument must read as off.
    check(!runEntryEnabled(name, L"C:\\Program Files\\Wendrake\\Wendrake.exe", &error), "an older command is not ours");
    // Sized for the 12 bytes the check expects; size carries the capacity in and the stored byte
    // count out, and RegGetValueW fails rather than truncating a larger value.
    BYTE approval[12] = {};
    DWORD size = sizeof(approval);
    check(RegGetValueW(HKEY_CURRENT_USER, kApproved, name.c_str(), RRF_RT_REG_BINARY, nullptr, approval, &size) ==
              ERROR_SUCCESS && size == 12 && approval[0] == 2,
          "the approval value is 12 bytes starting with 2");
    // Only the first byte is set and the other eleven are zero; rewriting the approval value
    // alone, with the run entry untouched, shows that its first byte decides the result.
    const BYTE odd[12] = {3};
    RegSetKeyValueW(HKEY_CURRENT_USER, kApproved, name.c_str(), REG_BINARY, odd, sizeof(odd));
    check(!runEntryEnabled(name, command, &error), "an odd first byte turns it off");
    // A 1-byte value, shorter than the check in the next line treats as judgeable.
    const BYTE shortValue[1] = {3};
    RegSetKeyValueW(HKEY_CURRENT_USER, kApproved, name.c_str(), REG_BINARY, shortValue, sizeof(shortValue));
    check(runEntryEnabled(name, command, &error), "an approval shorter than 2 bytes counts as approved");
    check(removeRunEntry(name, &error), "the entry is removed");
    check(!runEntryEnabled(name, command, &error), "a removed entry is off");
    // A second removal must still report success.
    check(removeRunEntry(name, &error), "removing what is not there is no failure");

    // The start-up shortcut is checked on its own, with the executable path and its arguments
    // passed separately.
    check(!startupShortcutExists(name, &error), "no shortcut at first");
    check(writeStartupShortcut(name, L"C:\\Program Files\\WindowsApps\\Quorvel.App.Win_1\\Wendrake.exe", L"--autostart",
                               &error),
          "the shortcut is written");
    check(startupShortcutExists(name, &error), "the written shortcut is there");
    check(removeStartupShortcut(name, &error), "the shortcut is removed");
    check(!startupShortcutExists(name, &error), "a removed shortcut is gone");
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
