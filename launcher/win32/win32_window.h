#pragma once

// The launcher's base class for its one top-level window: the class registered once per process,
// creation hidden at a DPI-scaled place, one child content window filling the client area, the
// title bar following the light or dark app setting, and an optional end of the loop on
// destruction.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace wendrake::win32 {

inline constexpr wchar_t kWindowClassName[] = L"LAUNCHER_WIN32_WINDOW";

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Hidden; false when a window of this class and title runs already (it is brought forward)
    // or when the window or the derived part cannot be made.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);
    void Destroy();
    void AttachContent(HWND content);
    void SetQuitOnDestroy(bool quit) { quit_on_destroy_ = quit; }
    HWND TopLevelHandle() const { return window_handle_; }
    RECT ClientArea() const;

    static bool ActivateRunningInstance(const std::wstring &title);
    static void BringWindowForward(HWND window);
    // Restore a minimised window, keep a maximised one, show any other normally.
    static int ShowCommandFor(UINT placementShowState);
    static void ApplyTitleBarTheme(HWND window);
    // Takes and dispatches the thread's messages until the quit message; its exit code. An error
    // result of GetMessageW does not end it.
    static int RunMessageLoop();

    // The effective DPI of a monitor; replaceable so that tests place windows as on 120 or 144 DPI.
    using MonitorDpi = UINT (*)(HMONITOR);
    static void SetMonitorDpiQuery(MonitorDpi query);
    static UINT QueryMonitorDpi(HMONITOR monitor);

    // What sets the immersive dark mode attribute; replaceable so that tests see the value.
    using DarkModeSetter = void (*)(HWND, BOOL);
    static void SetDarkModeSetter(DarkModeSetter setter);

    static int LiveWindowCount();
    static bool ClassRegistered();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreated() { return true; }
    virtual void OnDestroying() {}

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool quit_on_destroy_ = false;
    HWND window_handle_ = nullptr;
    HWND content_window_ = nullptr;
};

} // namespace wendrake::win32
