#pragma once

// The start of the Win32 launcher: give way to a running instance, prepare the thread, make the
// engine host window hidden and run the message loop until it goes.

#include "content_host.h"
#include "taskbar_badge.h"

#include <functional>
#include <string>
#include <vector>

namespace wendrake::win32 {

inline constexpr wchar_t kWindowTitle[] = L"Wendrake";
inline constexpr wchar_t kMutexName[] = L"WendrakeMutex";
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;

struct LauncherServices {
    ContentHostFactory contentHosts;
    TaskbarFactory taskbars = MakeShellTaskbarList;
    // The engine library's resynchronisation of its output streams after a console was opened.
    std::function<void()> resyncOutputStreams;
    // How long a start that finds the mutex taken waits for the running window.
    DWORD waitForRunningWindowMs = 5000;
};

// The process's exit code.
int RunLauncher(const LauncherServices &services);

// The command-line arguments after the program name, as UTF-8; none when the line cannot be split.
std::vector<std::string> EntryArgumentsFromCommandLine();
// A console of its own for the process, with the standard streams on it.
void OpenDebugConsole(const std::function<void()> &resyncOutputStreams);

} // namespace wendrake::win32
