/*
 * Implements the launcher's window base. One process-wide class is registered on the first Create
 * and unregistered once no Win32Window objects remain. A window procedure binds each HWND to its
 * object through GWLP_USERDATA and forwards the window's messages to the virtual HandleMessage.
 * Static helpers bring a window forward, theme the title bar and run the loop. The DPI query and
 * the dark-mode call go through replaceable function pointers.
 */
#include "win32_window.h"

#include <dwmapi.h>

namespace wendrake::win32 {

namespace {

constexpr int kIconResource = 101;
constexpr DWORD kDarkModeAttribute = 20;

// Raised by the constructor and lowered by the destructor, so it counts objects rather than
// created windows. Destroy and WM_DESTROY unregister the class when it reaches zero.
int g_liveWindowCount = 0;

// Remembers for the whole process whether the class is registered; as a function-local static it
// is made on first use.
class WindowClassRegistration {
public:
    static WindowClassRegistration &instance()
    {
        static WindowClassRegistration registration;
        return registration;
    }
    bool registered = false;
};

UINT SystemMonitorDpi(HMONITOR monitor)
{
    // Shcore's query exists from Windows 8.1 on; before, the screen's one DPI.
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    // Looked up at run time, so a missing library or export falls back to the screen's LOGPIXELSX,
    // and then to 96 if that is not positive.
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto query = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0, y = 0;
        // A zero answer is rejected because it would make Create's scale zero.
        const bool ok = query && SUCCEEDED(query(monitor, 0, &x, &y)) && x > 0;
        FreeLibrary(shcore);
        if (ok)
            return x;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The setters put the system function back when given null, so neither pointer is ever null.
Win32Window::MonitorDpi g_monitorDpi = SystemMonitorDpi;

void SystemDarkMode(HWND window, BOOL dark)
{
    DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark);
}

Win32Window::DarkModeSetter g_darkMode = SystemDarkMode;

void UnregisterWindowClass()
{
    UnregisterClassW(kWindowClassName, nullptr);
    WindowClassRegistration::instance().registered = false;
}

void EnableNonClientScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableFn = BOOL(WINAPI *)(HWND);
    // Skipped where the export is absent. It is called from WM_NCCREATE, which is the point at
    // which this call takes effect.
    if (auto enable = reinterpret_cast<EnableFn>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    ++g_liveWindowCount;
}

Win32Window::~Win32Window()
{
    --g_liveWindowCount;
    // The count is lowered first so that Destroy can see zero. Destroy then ends a remaining
    // window and unregisters the class.
    Destroy();
}

int Win32Window::LiveWindowCount()
{
    return g_liveWindowCount;
}

bool Win32Window::ClassRegistered()
{
    return WindowClassRegistration::instance().registered;
}

void Win32Window::SetMonitorDpiQuery(MonitorDpi query)
{
    g_monitorDpi = query ? query : SystemMonitorDpi;
}

void Win32Window::SetDarkModeSetter(DarkModeSetter setter)
{
    g_darkMode = setter ? setter : SystemDarkMode;
}

UINT Win32Window::QueryMonitorDpi(HMONITOR monitor)
{
    return g_monitorDpi(monitor);
}

bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size)
{
    // If a window of this class and title exists, it is brought forward and Create returns false
    // without making a new window.
    if (ActivateRunningInstance(title))
        return false;
    Destroy();
    WindowClassRegistration &registration = WindowClassRegistration::instance();
    if (!registration.registered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kWindowClassName;
        RegisterClassW(&windowClass);
        registration.registered = true;
    }
    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    // Origin and size are in 96-DPI units, and the monitor is chosen from the unscaled origin. On
    // a 144-DPI monitor the scale is 1.5, so RunLauncher's request of 1280 x 720 at (10, 10)
    // becomes 1920 x 1080 at (15, 15).
    const double scale = QueryMonitorDpi(monitor) / 96.0;
    // Passing this lets WindowProcedure bind the object during WM_NCCREATE, before CreateWindowExW
    // returns. Without WS_VISIBLE the window starts hidden.
    const HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                        static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
                                        static_cast<int>(size.width * scale), static_cast<int>(size.height * scale),
                                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return OnCreated();
}

void Win32Window::Destroy()
{
    // OnDestroying runs here and again from WM_DESTROY while DestroyWindow runs, and it also runs
    // when there is no window, so overrides must cope with repeated calls.
    OnDestroying();
    if (window_handle_) {
        DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    if (g_liveWindowCount == 0)
        UnregisterWindowClass();
}

void Win32Window::AttachContent(HWND content)
{
    content_window_ = content;
    // The content is reparented, sized to the whole client area and focused. WM_SIZE and
    // WM_ACTIVATE keep it that way afterwards.
    SetParent(content, window_handle_);
    const RECT frame = ClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::ClientArea() const
{
    RECT frame{};
    GetClientRect(window_handle_, &frame);
    return frame;
}

bool Win32Window::ActivateRunningInstance(const std::wstring &title)
{
    const HWND running = FindWindowW(kWindowClassName, title.c_str());
    if (!running)
        return false;
    BringWindowForward(running);
    return true;
}

void Win32Window::BringWindowForward(HWND window)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // showCmd tells whether the window is minimised or maximised, and ShowCommandFor maps it to a
    // command that keeps a maximised window maximised.
    GetWindowPlacement(window, &placement);
    ShowWindow(window, ShowCommandFor(placement.showCmd));
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
}

int Win32Window::RunMessageLoop()
{
    MSG message{};
    int got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // This is the wParam of WM_QUIT, which is the code given to PostQuitMessage (0 from
    // WM_DESTROY).
    return static_cast<int>(message.wParam);
}

int Win32Window::ShowCommandFor(UINT placementShowState)
{
    if (placementShowState == SW_SHOWMINIMIZED)
        return SW_RESTORE;
    if (placementShowState == SW_SHOWMAXIMIZED)
        return SW_SHOWMAXIMIZED;
    return SW_SHOWNORMAL;
}

void Win32Window::ApplyTitleBarTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof light;
    // If the key or value is missing, the title bar is left untouched. A value of 0 means apps use
    // the dark theme, so dark mode is turned on; any other value turns it off.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    g_darkMode(window, light == 0);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_NCCREATE comes before WM_CREATE. Binding the object here lets WM_CREATE and all later
    // messages reach HandleMessage.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        self->window_handle_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages before the binding, and after WM_DESTROY clears it, get the default processing.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared while DestroyWindow runs, so Destroy and TopLevelHandle no longer see the dying
        // window.
        window_handle_ = nullptr;
        // Later messages of the dying window get the default processing.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        OnDestroying();
        if (g_liveWindowCount == 0)
            UnregisterWindowClass();
        // Only a window asked to quit ends the message loop; RunLauncher sets this on its window.
        if (quit_on_destroy_)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (content_window_) {
            const RECT frame = ClientArea();
            MoveWindow(content_window_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                       TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (content_window_)
            SetFocus(content_window_);
        return 0;
    case WM_DPICHANGED: {
        // lparam points to the rectangle Windows suggests for the new DPI. Applying it rescales
        // the window to the monitor it moved to.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        // After WM_DESTROY window_handle_ is null, so the message's own window is used.
        return DefWindowProcW(window_handle_ ? window_handle_ : window, message, wparam, lparam);
    }
}

} // namespace wendrake::win32
