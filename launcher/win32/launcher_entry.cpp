#include "launcher_entry.h"

#include "engine_host_window.h"
#include "start_forwarding.h"
#include "text.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <io.h>
#include <iostream>

namespace wendrake::win32 {

namespace {

constexpr DWORD kPollMs = 100;

HWND RunningWindow()
{
    return FindWindowW(kWindowClassName, kWindowTitle);
}

// A running instance that holds the mutex may not have made its window yet.
HWND WaitForRunningWindow(DWORD limitMs)
{
    for (DWORD waited = 0;; waited += kPollMs) {
        if (const HWND window = RunningWindow())
            return window;
        if (waited >= limitMs)
            return nullptr;
        Sleep(kPollMs);
    }
}

} // namespace

std::vector<std::string> EntryArgumentsFromCommandLine()
{
    std::vector<std::wstring> split;
    if (!SplitCommandLine(GetCommandLineW(), split))
        return {};
    std::vector<std::string> arguments;
    arguments.reserve(split.size());
    for (const std::wstring &argument : split)
        arguments.push_back(WideToUtf8(argument.c_str()));
    return arguments;
}

void OpenDebugConsole(const std::function<void()> &resyncOutputStreams)
{
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio(true);
    if (resyncOutputStreams)
        resyncOutputStreams();
}

int RunLauncher(const LauncherServices &services)
{
    std::vector<std::wstring> arguments;
    const bool split = SplitCommandLine(GetCommandLineW(), arguments);
    // A whole argument: a link that merely contains the flag is still forwarded.
    const bool autostart = split && std::find(arguments.begin(), arguments.end(), L"--autostart") != arguments.end();

    if (const HWND running = RunningWindow()) {
        if (autostart)
            return kExitOk;
        ForwardStartTo(running, arguments);
        Win32Window::BringWindowForward(running);
        return kExitOk;
    }

    const HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
    const HWND titled = FindWindowA(nullptr, "Wendrake");
    if (taken) {
        // The running instance is still starting (or already ending): give it time to make its
        // window, and hand the link over then.
        const HWND running = autostart ? RunningWindow() : WaitForRunningWindow(services.waitForRunningWindowMs);
        if (running) {
            if (!autostart)
                ForwardStartTo(running, arguments);
            Win32Window::BringWindowForward(running);
        } else if (titled) {
            ShowWindow(titled, SW_SHOWNORMAL);
        }
        return kExitOk;
    }

    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole(services.resyncOutputStreams);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project;
    project.entryArguments = EntryArgumentsFromCommandLine();
    auto window = std::make_unique<EngineHostWindow>(project, services.contentHosts, services.taskbars);
    if (!window->Create(kWindowTitle, {10, 10}, {1280, 720})) {
        window.reset();
        return kExitFailed;
    }
    window->SetQuitOnDestroy(true);

    Win32Window::RunMessageLoop();

    // The window and the engine first: a later start must not get past the mutex while they
    // still run. Then the mutex, then COM.
    window.reset();
    if (mutex)
        ReleaseMutex(mutex);
    if (SUCCEEDED(com))
        CoUninitialize();
    return kExitOk;
}

} // namespace wendrake::win32
