// The Win32 launcher with a test content host in place of the UI engine: a child window as the
// view and a scripted app that drives both channels. Every event goes, one line each, to the
// file named by WENDRAKE_TEST_HOST_LOG; the script is the entry argument "--script=<name>".
#include "launcher_entry.h"
#include "start_forwarding.h"
#include "win32_window.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace wendrake::win32;

namespace {

// A message id from the application range. It is posted to the view so the script starts from the
// running message loop, not inside the host's constructor.
constexpr UINT kRunScript = WM_APP + 1;

// Appends one line and closes the file each time, so every line is on disk while the host still
// runs and the test side can read the log mid-run. With the variable unset or empty, nothing is
// logged.
void Log(const std::string &line)
{
    const char *path = std::getenv("WENDRAKE_TEST_HOST_LOG");
    if (!path || !*path)
        return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Prints the handle with %p, so the same handle always gives the same text in the log.
std::string Hex(const void *handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}

std::string Narrow(const wchar_t *text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

// Calls the handler registered for the channel directly, on the calling thread. A channel with no
// handler is answered here with not implemented.
class InProcessMessenger final : public Messenger {
public:
    void setHandler(const std::string &channel, Handler handler) override
    {
        Log("handler " + channel);
        // Every registration is logged, removals included. A null handler removes the channel, so
        // serves() turns false for it.
        if (handler)
            m_handlers[channel] = std::move(handler);
        else
            m_handlers.erase(channel);
    }
    void invoke(const std::string &channel, const std::string &method, const Value *arguments, Reply reply) override
    {
        // A missing reply becomes a no-op, so handlers may always call it.
        if (!reply)
            reply = [](const MethodResult &) {};
        const auto it = m_handlers.find(channel);
        if (it == m_handlers.end()) {
            reply(MethodResult{MethodResult::Kind::notImplemented, {}});
            return;
        }
        // The handler is copied before the call. A handler that replaces or removes its own
        // channel through setHandler therefore does not destroy the function that is running.
        const Handler handler = it->second;
        handler(method, arguments, reply);
    }
    bool serves(const std::string &channel) const { return m_handlers.count(channel) > 0; }

private:
    std::map<std::string, Handler> m_handlers;
};

// Gives every plug-in the host's one messenger and top-level window, and adds its message
// delegates to the host's list that offerMessage walks.
class TestRegistrar final : public PluginRegistrar {
public:
    TestRegistrar(Messenger &messenger, HWND window, std::vector<MessageDelegate> &delegates)
        : m_messenger(messenger), m_window(window), m_delegates(delegates)
    {
    }
    Messenger &messenger() override { return m_messenger; }
    HWND topLevelWindow() const override { return m_window; }
    void addMessageDelegate(MessageDelegate delegate) override { m_delegates.push_back(std::move(delegate)); }

private:
    // m_messenger and m_delegates refer into the TestContentHost that made this registrar. The
    // host keeps the registrar in m_registrars, so the host outlives it.
    Messenger &m_messenger;
    HWND m_window;
    std::vector<MessageDelegate> &m_delegates;
};

// Declared ahead because the constructor registers it as the view class's procedure.
LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

class TestContentHost final : public ContentHost {
public:
    TestContentHost(HWND topLevel, int width, int height, const EngineProject &project)
        : m_topLevel(topLevel)
    {
        // Every entry argument is logged. An argument starting with --script= sets the script to
        // the rest, 9 being the prefix's length, so --script=resize gives resize; a later such
        // argument overwrites an earlier one.
        for (const std::string &argument : project.entryArguments) {
            Log("argument [" + argument + "]");
            if (argument.rfind("--script=", 0) == 0)
                m_script = argument.substr(9);
        }
        Log("engine " + std::to_string(width) + "x" + std::to_string(height));
        // The no-engine script returns before the view exists, so hasView() reports false and no
        // script is ever posted.
        if (m_script == "no-engine")
            return;
        // The view class is registered once per process; the static remembers that for any later
        // host.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW view{};
            view.lpfnWndProc = ViewProcedure;
            view.hInstance = GetModuleHandleW(nullptr);
            view.lpszClassName = L"WENDRAKE_TEST_VIEW";
            RegisterClassW(&view);
            registered = true;
        }
        m_view = CreateWindowExW(0, L"WENDRAKE_TEST_VIEW", L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, topLevel,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        // The host pointer goes into the view's user data so ViewProcedure can find it; messages
        // that came during CreateWindowExW saw no host.
        SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // App starts once the loop runs, as the engine's first frame would.
        PostMessageW(m_view, kRunScript, 0, 0);
    }
    // The view is destroyed only if it still exists, because destroying the top-level window takes
    // its child windows with it.
    ~TestContentHost() override
    {
        Log("engine released");
        if (m_view && IsWindow(m_view))
            DestroyWindow(m_view);
    }

    // An engine is always claimed; only the missing view marks the no-engine case.
    bool hasEngine() const override { return true; }
    bool hasView() const override { return m_view != nullptr; }
    HWND viewWindow() const override { return m_view; }
    // Logs timer and font-change messages and kills timer 7 at its first tick, so the session
    // scripts' timer does not keep firing. It then offers the message to each plug-in delegate in
    // the order they were added, and the first that returns a value decides the result.
    std::optional<LRESULT> offerMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        if (message == WM_TIMER) {
            Log("engine saw timer " + std::to_string(wparam));
            if (wparam == 7)
                KillTimer(window, 7);
        }
        if (message == WM_FONTCHANGE)
            Log("engine saw font change");
        for (const auto &delegate : m_delegates)
            if (const std::optional<LRESULT> result = delegate(window, message, wparam, lparam))
                return result;
        return std::nullopt;
    }
    void forceRedraw() override { Log("redraw"); }
    void reloadSystemFonts() override { Log("fonts reloaded"); }
    // Each call logs the name and makes a new registrar that the host owns, so the returned
    // pointer stays valid while the host lives.
    PluginRegistrar *registrarFor(const char *name) override
    {
        Log(std::string("registrar ") + name);
        m_registrars.push_back(std::make_unique<TestRegistrar>(m_messenger, m_topLevel, m_delegates));
        return m_registrars.back().get();
    }
    Messenger &messenger() override { return m_messenger; }

    void RunScript();
    void ViewSized(int width, int height) { Log("view " + std::to_string(width) + "x" + std::to_string(height)); }

private:
    void Status(const std::string &method, const Value &arguments);

    HWND m_topLevel;
    HWND m_view = nullptr;
    std::string m_script;
    InProcessMessenger m_messenger;
    std::vector<std::unique_ptr<TestRegistrar>> m_registrars;
    // Filled through the registrars' addMessageDelegate and read in insertion order by
    // offerMessage.
    std::vector<PluginRegistrar::MessageDelegate> m_delegates;
};

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Until the constructor stores the host, this lookup yields null and every message goes to the
    // default procedure.
    auto *host = reinterpret_cast<TestContentHost *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host && message == kRunScript) {
        host->RunScript();
        return 0;
    }
    // For WM_SIZE, the low and high words of lparam are the new client width and height.
    if (host && message == WM_SIZE)
        host->ViewSized(LOWORD(lparam), HIWORD(lparam));
    return DefWindowProcW(window, message, wparam, lparam);
}

// Logs the reply with its method as success, error or not implemented; the program tests count and
// order these lines.
void TestContentHost::Status(const std::string &method, const Value &arguments)
{
    m_messenger.invoke(kDesktopStatusChannel, method, &arguments, [method](const MethodResult &result) {
        Log("status " + method + " -> " +
            (result.kind == MethodResult::Kind::success ? "success" : result.kind == MethodResult::Kind::error ? "error" : "not implemented"));
    });
}

// Runs once, from the posted kRunScript. It installs the app's session and second-start handlers,
// logs the window's frame and visibility, logs ready, then plays the named script. A name no
// branch matches, such as idle, leaves the window running until something closes it.
void TestContentHost::RunScript()
{
    // App serves the session channel and takes later starts' arguments.
    m_messenger.setHandler(kSessionChannel, [this](const std::string &method, const Value *, const Reply &reply) {
        Log("app heard " + method);
        // App's exit destroys the window from its own turn of the loop.
        if (m_script == "exit-on-session-end")
            PostMessageW(m_topLevel, WM_CLOSE, 0, 0);
        reply(MethodResult{});
    });
    // Logs the method and each list element in brackets, with ? for an element that is not a
    // string. A null or non-list argument logs the method alone.
    m_messenger.setHandler(kSecondStartChannel, [](const std::string &method, const Value *arguments, const Reply &reply) {
        std::string line = "app got " + method;
        if (const ValueList *list = arguments ? arguments->list() : nullptr)
            for (const Value &v : *list)
                line += " [" + (v.string() ? *v.string() : std::string("?")) + "]";
        Log(line);
        reply(MethodResult{});
    });
    // The tests read this as left,top widthxheight and then visible or hidden, for example "window
    // 10,10 1280x720 hidden".
    RECT frame{};
    GetWindowRect(m_topLevel, &frame);
    Log("window " + std::to_string(frame.left) + "," + std::to_string(frame.top) + " " +
        std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top) +
        (IsWindowVisible(m_topLevel) ? " visible" : " hidden"));
    Log("ready");
    // Twelve status calls: repeats, an upper-case OK, a list, a boolean and a text for connected,
    // a number, no value and an unknown method. DestroyWindow then ends the run.
    if (m_script == "status") {
        const auto status = [](const char *s) { return Value(ValueMap{{"status", Value(s)}}); };
        Status("setStatus", status("none"));
        Status("setStatus", status("ok"));
        Status("setStatus", status("ok"));
        Status("setStatus", status("error"));
        Status("setStatus", status("ok"));
        Status("setStatus", status("OK"));
        Status("setStatus", Value(ValueList{Value("ok")}));
        Status("setConnected", Value(ValueMap{{"connected", Value(true)}}));
        Status("setConnected", Value(ValueMap{{"connected", Value("yes")}}));
        Status("setStatus", Value(ValueMap{{"status", Value(1)}}));
        Status("setStatus", Value());
        Status("blink", status("ok"));
        DestroyWindow(m_topLevel);
    } else if (m_script == "silent-badge") {
        // The error badge is set while the window is still hidden, and only then is the window
        // shown.
        Status("setStatus", Value(ValueMap{{"status", Value("error")}}));
        ShowWindow(m_topLevel, SW_SHOWNORMAL);
        DestroyWindow(m_topLevel);
    } else if (m_script == "session-end" || m_script == "exit-on-session-end") {
        // Timer 7 starts at 10 ms. One WM_ENDSESSION with wparam 0 and two with wparam 1 follow,
        // then a font change, all posted so they arrive in this order.
        SetTimer(m_topLevel, 7, 10, nullptr);
        PostMessageW(m_topLevel, WM_ENDSESSION, 0, 0);
        PostMessageW(m_topLevel, WM_ENDSESSION, 1, 0);
        PostMessageW(m_topLevel, WM_ENDSESSION, 1, 0);
        PostMessageW(m_topLevel, WM_FONTCHANGE, 0, 0);
    } else if (m_script == "resize") {
        // The new 800x600 size makes the view log a second size before DestroyWindow ends the run.
        SetWindowPos(m_topLevel, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        DestroyWindow(m_topLevel);
    }
}

// Logs its own making and release, so a test can check that each taskbar made is also released.
// Each overlay is logged as its icon handle or none, with the narrowed description.
class RecordingTaskbar final : public TaskbarList {
public:
    RecordingTaskbar() { Log("taskbar made"); }
    ~RecordingTaskbar() override { Log("taskbar released"); }
    void HrInit() override { Log("taskbar init"); }
    void SetOverlayIcon(HWND, HICON icon, const wchar_t *description) override
    {
        Log("overlay " + (icon ? Hex(icon) : std::string("none")) + " [" + Narrow(description) + "]");
    }
};

// Answers every monitor with the number in WENDRAKE_TEST_HOST_DPI; wWinMain installs it only when
// that variable is set and not empty.
UINT FixedDpi(HMONITOR)
{
    return static_cast<UINT>(std::atoi(std::getenv("WENDRAKE_TEST_HOST_DPI")));
}

} // namespace

// Gives the real launcher the test content host and the recording taskbar, then logs the exit code
// as the last line, which the program tests order other lines against.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (const char *dpi = std::getenv("WENDRAKE_TEST_HOST_DPI"); dpi && *dpi)
        Win32Window::SetMonitorDpiQuery(FixedDpi);
    LauncherServices services;
    services.contentHosts = [](HWND topLevel, int width, int height, const EngineProject &project) {
        return std::make_unique<TestContentHost>(topLevel, width, height, project);
    };
    services.taskbars = [] { return std::make_unique<RecordingTaskbar>(); };
    const int code = RunLauncher(services);
    Log("exit " + std::to_string(code));
    return code;
}
