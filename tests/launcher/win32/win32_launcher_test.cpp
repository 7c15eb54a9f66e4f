// The Win32 launcher under Wine: the window base (DPI placement, bringing forward, content,
// title-bar theme, class life), the badge icon and its state machine on the taskbar seam, the
// plug-in order, the argument texts and the forwarding message, and the whole program (the
// test host) in separate processes: exit codes, later starts, the mutex, the session end.
#include "engine_host_window.h"
#include "launcher_entry.h"
#include "plugin_registration.h"
#include "start_forwarding.h"
#include "text.h"
#include "win32_window.h"

#include "common/badge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace wendrake::win32;
using wendrake::launcher::kConnectedFill;

namespace {

// ---- helpers

void Pump()
{
    // Dispatches everything already queued for this thread without blocking, so messages to
    // windows the test made are handled between checks.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A Win32Window with nothing added, so the base class can be tested on its own.
class PlainWindow : public Win32Window {
};

RECT WindowRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// What FakeDpi answers for any monitor; the DPI test sets it before each Create.
UINT g_dpi = 96;
UINT FakeDpi(HMONITOR)
{
    return g_dpi;
}

// Every call RecordDark received, in order, with its window and flag.
std::vector<std::pair<HWND, BOOL>> g_darkCalls;
void RecordDark(HWND window, BOOL dark)
{
    g_darkCalls.emplace_back(window, dark);
}

// The test executable's directory, ending with its separator: substr keeps everything through the
// last backslash or slash. With neither present, npos + 1 wraps to 0 and the result is empty.
std::wstring Here()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The test host is looked for beside this test executable.
std::wstring TestHost()
{
    return Here() + L"wendrake_test_host.exe";
}

// A file that cannot be opened yields no lines, since the first getline already fails.
std::vector<std::string> ReadLines(const std::wstring &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path.c_str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts lines holding text anywhere, not only at the start, so Count(lines, "engine") also counts
// an "engine released" line.
int Count(const std::vector<std::string> &lines, const std::string &text)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos;
    return n;
}

// The index of the first line holding `text`, or -1.
int IndexOf(const std::vector<std::string> &lines, const std::string &text)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

// Puts a whole log into a failure message, one line each.
std::string Joined(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

// One start of the test host, its events in its own log.
class HostRun {
public:
    explicit HostRun(std::vector<std::wstring> arguments, const std::wstring &dpi = L"")
    {
        // The process id and a serial that grows with each run make every log name unique in this
        // test process, such as host-<pid>-3.log for the third run. A leftover file of that name
        // is deleted first.
        static int serial = 0;
        m_log = Here() + L"host-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) + L".log";
        DeleteFileW(m_log.c_str());
        // The program path and each argument go in double quotes, so an argument with spaces
        // reaches the host as one.
        std::wstring line = L"\"" + TestHost() + L"\"";
        for (const std::wstring &a : arguments)
            line += L" \"" + a + L"\"";
        // The child takes this process's environment when it is created, so the variables are set
        // just around CreateProcessW and removed again after. An empty dpi removes the variable
        // rather than setting it empty, so the host keeps its own DPI query.
        SetEnvironmentVariableW(L"WENDRAKE_TEST_HOST_LOG", m_log.c_str());
        SetEnvironmentVariableW(L"WENDRAKE_TEST_HOST_DPI", dpi.empty() ? nullptr : dpi.c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line, so it gets a writable copy ending in
        // NUL.
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(L'\0');
        m_started = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process);
        SetEnvironmentVariableW(L"WENDRAKE_TEST_HOST_LOG", nullptr);
        SetEnvironmentVariableW(L"WENDRAKE_TEST_HOST_DPI", nullptr);
    }
    // A host still running is killed with exit code 99, then both handles are closed and the log
    // removed. A start that failed holds nothing to release.
    ~HostRun()
    {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.hProcess, 99);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        DeleteFileW(m_log.c_str());
    }

    // The exit code, pumping this thread's messages meanwhile; -1 when it did not end in time.
    int Wait(DWORD limitMs = 120000)
    {
        // -2 tells a start that never happened apart from the -1 of a timeout.
        if (!m_started)
            return -2;
        const DWORD start = GetTickCount();
        // DWORD subtraction stays correct across the tick counter's wrap.
        while (GetTickCount() - start < limitMs) {
            // Waits up to 100 ms for the process to end or for input to this thread, then pumps.
            // Windows this test owns thus keep answering while the host runs; the mutex test
            // relies on this, since its window receives the hand-over only during this wait.
            const DWORD r = MsgWaitForMultipleObjects(1, &m_process.hProcess, FALSE, 100, QS_ALLINPUT);
            if (r == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(m_process.hProcess, &code);
                return static_cast<int>(code);
            }
            Pump();
        }
        return -1;
    }
    // Polls the log every 50 ms. Once the host has ended, the log is read one last time and that
    // answer is returned instead of waiting out the limit.
    bool WaitForLine(const std::string &text, DWORD limitMs = 120000)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < limitMs) {
            if (Count(Lines(), text) > 0)
                return true;
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0)
                return Count(Lines(), text) > 0;
            Pump();
            Sleep(50);
        }
        return false;
    }
    std::vector<std::string> Lines() const { return ReadLines(m_log); }

private:
    std::wstring m_log;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

// Finds the running launcher by the class name and title the launcher itself uses.
HWND RunningLauncherWindow()
{
    return FindWindowW(kWindowClassName, kWindowTitle);
}

} // namespace

// ---- texts and the forwarding message

TEST(Win32Text, WideToUtf8)
{
    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"wendrake://import/a"), "wendrake://import/a");
    EXPECT_EQ(WideToUtf8(L"\x03A9\xD83D\xDE00"), "\xCE\xA9\xF0\x9F\x98\x80");
    // A lone high surrogate between two plain letters fails the whole text, so even a and b do not
    // come back.
    const wchar_t unpaired[] = {L'a', 0xD800, L'b', 0};
    EXPECT_EQ(WideToUtf8(unpaired), "") << "an unpaired surrogate gives an empty text";
}

// The first token is the program name and is dropped. Quotes keep a spaced argument whole, and an
// empty quoted pair stays an empty argument. Each call replaces the vector's content, as the
// second call leaving it empty shows.
TEST(Win32Text, CommandLinesSplitAfterTheProgramName)
{
    std::vector<std::wstring> arguments;
    ASSERT_TRUE(SplitCommandLine(L"\"Wendrake.exe\" --autostart", arguments));
    EXPECT_EQ(arguments, std::vector<std::wstring>{L"--autostart"});
    ASSERT_TRUE(SplitCommandLine(L"\"Wendrake.exe\"", arguments));
    EXPECT_TRUE(arguments.empty());
    ASSERT_TRUE(SplitCommandLine(L"\"C:\\W x\\Wendrake.exe\" \"wendrake://import/a b\" \"\" x", arguments));
    EXPECT_EQ(arguments, (std::vector<std::wstring>{L"wendrake://import/a b", L"", L"x"}));
}

TEST(Win32Forwarding, ArgumentsRoundTripAndBadMessagesAreRefused)
{
    // An empty argument and a non-ASCII one must both survive the round trip unchanged.
    const std::vector<std::wstring> arguments{L"wendrake://import/a", L"", L"\x03A9"};
    std::wstring packed = PackArguments(arguments);
    // cbData counts bytes while packed.size() counts wchar_t units, so it is multiplied by
    // sizeof(wchar_t).
    COPYDATASTRUCT data{kForwardTag, static_cast<DWORD>(packed.size() * sizeof(wchar_t)), packed.data()};
    EXPECT_EQ(UnpackArguments(data), arguments);

    // No data at all is a valid message with no arguments, unlike the same tag with 4 bytes
    // claimed and no pointer, which is refused below.
    COPYDATASTRUCT empty{kForwardTag, 0, nullptr};
    EXPECT_EQ(UnpackArguments(empty), std::vector<std::wstring>{});

    // kMaxForwardBytes / 2 + 2 units, the last one NUL, give a byte count above the limit while
    // the text is still NUL-ended, so only the size can refuse it. For an even limit, that is the
    // limit plus 4 bytes.
    std::wstring big(kMaxForwardBytes / sizeof(wchar_t) + 2, L'a');
    big.back() = L'\0';
    // Each bad message breaks one rule and keeps the others. cbData - 1 makes the byte count odd,
    // and cbData - 2 cuts off the packed text's last unit, its closing NUL.
    const std::vector<std::pair<const char *, COPYDATASTRUCT>> bad{
        {"another tag", {kForwardTag + 1, data.cbData, packed.data()}},
        {"odd byte count", {kForwardTag, data.cbData - 1, packed.data()}},
        {"not ended by a NUL", {kForwardTag, data.cbData - 2, packed.data()}},
        {"oversized", {kForwardTag, static_cast<DWORD>(big.size() * sizeof(wchar_t)), big.data()}},
        {"no data", {kForwardTag, 4, nullptr}},
    };
    // Each of these gives no value, where the empty message above gives an empty list.
    for (const auto &[name, message] : bad)
        EXPECT_FALSE(UnpackArguments(message)) << name;
}

// ---- the window base

TEST(Win32Window, CreationIsHiddenAndScaledByTheMonitorDpi)
{
    // Position and size are scaled by dpi/96. At 120, 10 times 1.25 is 12.5 and ends as 12, and
    // 1280x720 becomes 1600x900, so right is 12 + 1600 = 1612 and bottom is 12 + 900 = 912. At
    // 144, 10 gives 15, and 1920x1080 gives 1935 and 1095.
    Win32Window::SetMonitorDpiQuery(FakeDpi);
    struct Case {
        UINT dpi;
        RECT expected;
    };
    for (const Case &c : {Case{96, {10, 10, 1290, 730}}, Case{120, {12, 12, 1612, 912}}, Case{144, {15, 15, 1935, 1095}}}) {
        g_dpi = c.dpi;
        PlainWindow window;
        ASSERT_TRUE(window.Create(L"DPI " + std::to_wstring(c.dpi), {10, 10}, {1280, 720}));
        const RECT r = WindowRect(window.TopLevelHandle());
        EXPECT_EQ(r.left, c.expected.left) << c.dpi;
        EXPECT_EQ(r.top, c.expected.top) << c.dpi;
        EXPECT_EQ(r.right, c.expected.right) << c.dpi;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.dpi;
        // Create alone never shows the window.
        EXPECT_FALSE(IsWindowVisible(window.TopLevelHandle()));
    }
    // The fake is removed so no later test meets it.
    Win32Window::SetMonitorDpiQuery(nullptr);
}

TEST(Win32Window, ASecondCreateWithTheSameTitleBringsTheFirstForward)
{
    PlainWindow first;
    ASSERT_TRUE(first.Create(L"Twice", {10, 10}, {300, 200}));
    ASSERT_FALSE(IsWindowVisible(first.TopLevelHandle()));
    PlainWindow second;
    // The second Create fails and leaves no handle; its only effect is to show the first window.
    // ActivateRunningInstance then answers whether a window with the given title exists to bring
    // forward.
    EXPECT_FALSE(second.Create(L"Twice", {10, 10}, {300, 200}));
    EXPECT_EQ(second.TopLevelHandle(), nullptr);
    EXPECT_TRUE(IsWindowVisible(first.TopLevelHandle())) << "brought forward";
    EXPECT_TRUE(Win32Window::ActivateRunningInstance(L"Twice"));
    EXPECT_FALSE(Win32Window::ActivateRunningInstance(L"Nobody"));
}

TEST(Win32Window, BringWindowForwardFollowsThePlacement)
{
    PlainWindow window;
    ASSERT_TRUE(window.Create(L"Placement", {10, 10}, {300, 200}));
    const HWND w = window.TopLevelHandle();
    // Hidden: shown normally.
    Win32Window::BringWindowForward(w);
    Pump();
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(IsIconic(w));
    // Minimised: restored.
    ShowWindow(w, SW_MINIMIZE);
    Pump();
    ASSERT_TRUE(IsIconic(w));
    Win32Window::BringWindowForward(w);
    Pump();
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(IsWindowVisible(w));
    // Maximised stays maximised: the show command is chosen by the placement. (Wine without a
    // window manager drops the maximised state at the raise that follows, so only the choice is
    // checked here.)
    EXPECT_EQ(Win32Window::ShowCommandFor(SW_SHOWMINIMIZED), SW_RESTORE);
    EXPECT_EQ(Win32Window::ShowCommandFor(SW_SHOWMAXIMIZED), SW_SHOWMAXIMIZED);
    for (UINT other : {SW_HIDE, SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE})
        EXPECT_EQ(Win32Window::ShowCommandFor(other), SW_SHOWNORMAL) << other;
}

TEST(Win32Window, TheContentFillsTheClientAreaAndFollowsItsSize)
{
    PlainWindow window;
    ASSERT_TRUE(window.Create(L"Content", {10, 10}, {400, 300}));
    const HWND w = window.TopLevelHandle();
    // Before any content: nothing to move or focus.
    SendMessageW(w, WM_SIZE, 0, 0);
    SendMessageW(w, WM_ACTIVATE, WA_ACTIVE, 0);
    const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, w, nullptr, nullptr, nullptr);
    // AttachContent sizes the child to the client area at once; the check below runs before any
    // further WM_SIZE.
    window.AttachContent(child);
    // Compares sizes only: the child's client rect starts at 0,0, so its right and bottom are its
    // width and height.
    const auto clientMatches = [&] {
        RECT client = window.ClientArea(), inner{};
        GetClientRect(child, &inner);
        return inner.right == client.right - client.left && inner.bottom == client.bottom - client.top;
    };
    EXPECT_TRUE(clientMatches());
    SetWindowPos(w, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    Pump();
    EXPECT_TRUE(clientMatches()) << "WM_SIZE moves the child";
    // Attaching keeps the top-level window as the child's parent.
    EXPECT_EQ(GetParent(child), w);
}

TEST(Win32Window, TheTitleBarReadsTheThemeValueAsADwordOnly)
{
    // RecordDark takes the setter's place, so each title-bar change is recorded instead of
    // applied.
    Win32Window::SetDarkModeSetter(RecordDark);
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    // The value is written for the current user under the Personalize key, the one the window
    // reads, and is deleted again before the key is closed.
    HKEY personalise = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &personalise, nullptr),
              ERROR_SUCCESS);
    PlainWindow window;
    ASSERT_TRUE(window.Create(L"Theme", {10, 10}, {300, 200}));
    const HWND w = window.TopLevelHandle();

    const auto setDword = [&](DWORD v) {
        RegSetValueExW(personalise, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
    };
    // Cleared after Create, so only the changes the four messages cause are compared.
    g_darkCalls.clear();
    setDword(0);
    // The window rereads the value on each WM_DWMCOLORIZATIONCOLORCHANGED. The four messages see
    // 0, then 1, then a REG_SZ text, then no value.
    SendMessageW(w, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    setDword(1);
    SendMessageW(w, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    const wchar_t text[] = L"0";
    // sizeof text counts both wide characters, the digit and its NUL, as REG_SZ data takes them.
    RegSetValueExW(personalise, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text);
    SendMessageW(w, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    RegDeleteValueW(personalise, L"AppsUseLightTheme");
    SendMessageW(w, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    RegCloseKey(personalise);
    Win32Window::SetDarkModeSetter(nullptr);
    EXPECT_EQ(g_darkCalls, (std::vector<std::pair<HWND, BOOL>>{{w, TRUE}, {w, FALSE}}))
        << "dark for 0, light for 1; a text or no value changes nothing";
}

TEST(Win32Window, TheClassGoesWithTheLastWindowAndDestroyMayEndTheLoop)
{
    {
        PlainWindow a;
        ASSERT_TRUE(a.Create(L"A", {10, 10}, {100, 100}));
        {
            // b ends first, and the class must outlive it because a still lives.
            PlainWindow b;
            ASSERT_TRUE(b.Create(L"B", {10, 10}, {100, 100}));
        }
        EXPECT_TRUE(Win32Window::ClassRegistered()) << "one window object remains";
        // With the flag set, destroying the window posts WM_QUIT with code 0, which PeekMessageW
        // finds at once. The object's handle reads null from then on.
        a.SetQuitOnDestroy(true);
        DestroyWindow(a.TopLevelHandle());
        EXPECT_EQ(a.TopLevelHandle(), nullptr);
        MSG quit{};
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(quit.wParam, 0u);
    }
    // The class is unregistered once the last window object is gone, and the live count is back to
    // zero.
    EXPECT_FALSE(Win32Window::ClassRegistered());
    EXPECT_EQ(Win32Window::LiveWindowCount(), 0);
    {
        PlainWindow c;
        ASSERT_TRUE(c.Create(L"C", {10, 10}, {100, 100}));
        DestroyWindow(c.TopLevelHandle());
        MSG quit{};
        EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "without the flag the loop goes on";
    }
}

// ---- the badge

TEST(Win32Badge, TheIconHoldsTheDot)
{
    // The icon's colour bitmap is read back as a 16x16 top-down 32-bit DIB. The negative height
    // puts row 0 at the top, and GetDIBits returns the 16 rows it copied.
    HICON icon = MakeBadgeIcon(kConnectedFill);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo makes copies of both bitmaps, which the test deletes along with the icon at the
    // end.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = 16;
    header.bmiHeader.biHeight = -16;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::uint32_t pixels[256]{};
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(screen, info.hbmColor, 0, 16, pixels, &header, DIB_RGB_COLORS), 16);
    ReleaseDC(nullptr, screen);
    int fill = 0, white = 0, clear = 0;
    // Pixels are sorted by exact fill colour, by opaque white and by zero alpha; the 16x16 image
    // holds 256 in all.
    for (std::uint32_t p : pixels) {
        fill += p == kConnectedFill;
        white += p == 0xFFFFFFFFu;
        clear += (p >> 24) == 0;
    }
    EXPECT_EQ(fill, 37);
    EXPECT_EQ(white, 28);
    EXPECT_EQ(clear, 191);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

namespace {

// A content host for in-process tests of the engine host window.
class FakeMessenger final : public Messenger {
public:
    void setHandler(const std::string &channel, Handler handler) override { handlers[channel] = std::move(handler); }
    // Records every invoke as channel and method even when no handler is set. A channel without a
    // handler gets no reply at all, so the badge test's one-reply check would fail on it.
    void invoke(const std::string &channel, const std::string &method, const Value *arguments, Reply reply) override
    {
        invoked.push_back(channel + " " + method);
        if (handlers.count(channel))
            handlers[channel](method, arguments, reply ? reply : [](const MethodResult &) {});
    }
    std::map<std::string, Handler> handlers;
    std::vector<std::string> invoked;
};

// Makes a hidden static child as its view and records the names plug-ins ask for; registrarFor
// gives back null every time.
class FakeHost final : public ContentHost {
public:
    explicit FakeHost(HWND topLevel)
    {
        view = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, topLevel, nullptr, nullptr, nullptr);
    }
    bool hasEngine() const override { return true; }
    bool hasView() const override { return view != nullptr; }
    HWND viewWindow() const override { return view; }
    std::optional<LRESULT> offerMessage(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }
    void forceRedraw() override {}
    void reloadSystemFonts() override {}
    PluginRegistrar *registrarFor(const char *name) override
    {
        requested.push_back(name);
        return nullptr;
    }
    Messenger &messenger() override { return channels; }
    HWND view = nullptr;
    FakeMessenger channels;
    std::vector<std::string> requested;
};

// Shared by every FakeTaskbar the window makes, so the record survives each taskbar's end. fail
// makes the factory give no taskbar.
struct TaskbarCalls {
    std::vector<std::string> calls;
    std::vector<HICON> icons;
    bool fail = false;
};

class FakeTaskbar final : public TaskbarList {
public:
    explicit FakeTaskbar(TaskbarCalls &calls) : m_calls(calls) {}
    void HrInit() override {}
    // Describes each call as icon or none, followed by the description with each unit cut to one
    // char. The handles are kept so icons can be compared by identity.
    void SetOverlayIcon(HWND, HICON icon, const wchar_t *description) override
    {
        std::string d;
        for (const wchar_t *c = description; c && *c; ++c)
            d.push_back(static_cast<char>(*c));
        m_calls.calls.push_back((icon ? "icon " : "none ") + d);
        m_calls.icons.push_back(icon);
    }

private:
    TaskbarCalls &m_calls;
};

} // namespace

TEST(Win32Badge, StatusCallsDriveTheOverlay)
{
    TaskbarCalls taskbar;
    FakeHost *host = nullptr;
    EngineHostWindow window(
        EngineProject{},
        [&host](HWND topLevel, int, int, const EngineProject &) {
            auto made = std::make_unique<FakeHost>(topLevel);
            host = made.get();
            return made;
        },
        [&taskbar]() -> std::unique_ptr<TaskbarList> {
            if (taskbar.fail)
                return nullptr;
            return std::make_unique<FakeTaskbar>(taskbar);
        });
    ASSERT_TRUE(window.Create(L"Badge", {10, 10}, {300, 200}));
    ASSERT_NE(host, nullptr);
    // The reply must come exactly once and before invoke returns; a missing reply counts as error.
    const auto call = [&](const std::string &method, const Value &arguments) {
        std::vector<MethodResult::Kind> replies;
        host->channels.invoke(kDesktopStatusChannel, method, &arguments,
                              [&](const MethodResult &r) { replies.push_back(r.kind); });
        EXPECT_EQ(replies.size(), 1u) << method;
        return replies.empty() ? MethodResult::Kind::error : replies[0];
    };
    const auto status = [](const char *s) { return Value(ValueMap{{"status", Value(s)}}); };
    using K = MethodResult::Kind;
    struct Step {
        const char *method;
        Value arguments;
        K reply;
        std::vector<std::string> overlay;
    };
    // Each step lists only the overlay calls it causes itself. The first none makes no call,
    // matching the badge's start, and a repeat of the state in force makes none. An unknown text
    // (even upper-case OK), a list, a number or a bare string clears the badge. setConnected true
    // shows the connected icon, while a non-boolean connected or no argument changes nothing.
    // Every method but blink answers success.
    const std::vector<Step> steps{
        {"setStatus", status("none"), K::success, {}},
        {"setStatus", status("ok"), K::success, {"icon Connected"}},
        {"setStatus", status("ok"), K::success, {}},
        {"setStatus", status("error"), K::success, {"icon No ping"}},
        {"setStatus", status("ok"), K::success, {"icon Connected"}},
        {"setStatus", status("OK"), K::success, {"none "}},
        {"setConnected", Value(ValueMap{{"connected", Value(true)}}), K::success, {"icon Connected"}},
        {"setStatus", Value(ValueList{Value("ok")}), K::success, {"none "}},
        {"setStatus", status("error"), K::success, {"icon No ping"}},
        {"setStatus", Value(ValueMap{{"status", Value(1)}}), K::success, {"none "}},
        {"setStatus", status("ok"), K::success, {"icon Connected"}},
        {"setStatus", Value("ok"), K::success, {"none "}},
        {"setConnected", Value(ValueMap{{"connected", Value("yes")}}), K::success, {}},
        {"setStatus", Value(), K::success, {}},
        {"blink", status("ok"), K::notImplemented, {}},
    };
    for (const Step &s : steps) {
        taskbar.calls.clear();
        EXPECT_EQ(call(s.method, s.arguments), s.reply) << s.method;
        EXPECT_EQ(taskbar.calls, s.overlay) << s.method;
    }
    // Green and red made once each and reused.
    taskbar.icons.clear();
    call("setStatus", status("ok"));
    call("setStatus", status("error"));
    call("setStatus", status("ok"));
    EXPECT_EQ(taskbar.icons[0], taskbar.icons[2]);
    EXPECT_NE(taskbar.icons[0], taskbar.icons[1]);

    // Without a taskbar the state is still recorded: the same state is not tried again.
    taskbar.fail = true;
    call("setStatus", status("error"));
    // The error state is recorded even though no taskbar showed it, so the identical call below is
    // skipped as a repeat.
    EXPECT_EQ(window.LastStatus(), "error");
    taskbar.fail = false;
    taskbar.calls.clear();
    call("setStatus", status("error"));
    EXPECT_TRUE(taskbar.calls.empty());
    // A taskbar button made afterwards (the shell started late) gets the badge.
    SendMessageW(window.TopLevelHandle(), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    EXPECT_EQ(taskbar.calls, std::vector<std::string>{"icon No ping"});
}

TEST(Win32Plugins, RegisteredInTheTableOrderWithTheRegistrarAsItComes)
{
    // A plain static window that only parents the fake hosts' views.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    FakeHost host(parent);
    RegisterPluginLibraries(host);
    EXPECT_EQ(host.requested,
              (std::vector<std::string>{"WendrakeDeepLinks", "WendrakeBattery", "WendrakeAccentColour", "WendrakeDisplays",
                                        "WendrakeErrorReports", "WendrakeSharing", "WendrakeSqlite", "WendrakeTray",
                                        "WendrakeUrlLauncher", "WendrakeRuntimeLibraries", "WendrakeWindowManager"}));
    // Static, so the captureless lambdas below can reach them without capturing anything.
    static std::vector<std::string> calls;
    calls.clear();
    // Starts as a non-null dummy, so reading null below proves the first library was called with
    // the null registrar FakeHost returns.
    static PluginRegistrar *seen = reinterpret_cast<PluginRegistrar *>(1);
    // A library with no function is still asked for its registrar but is not called, and the table
    // order is kept.
    const std::vector<PluginLibrary> libraries{
        {"first", [](PluginRegistrar *r) { calls.push_back("first"), seen = r; }},
        {"asked only", nullptr},
        {"last", [](PluginRegistrar *) { calls.push_back("last"); }},
    };
    FakeHost other(parent);
    RegisterPluginLibraries(other, libraries);
    EXPECT_EQ(other.requested, (std::vector<std::string>{"first", "asked only", "last"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(seen, nullptr) << "no registrar is passed on as none";
    DestroyWindow(parent);
}

// ---- the whole program in its own processes

TEST(Win32Program, AStartWithoutAnEngineEndsWithOne)
{
    // The no-engine host makes no view. The launcher must end with kExitFailed before any plug-in
    // asks for a registrar or any channel gets a handler.
    HostRun run({L"--script=no-engine"});
    EXPECT_EQ(run.Wait(), kExitFailed) << Joined(run.Lines());
    EXPECT_EQ(Count(run.Lines(), "registrar"), 0);
    EXPECT_EQ(Count(run.Lines(), "handler"), 0);
}

TEST(Win32Program, PlugInsComeBeforeTheViewAndTheChannels)
{
    HostRun run({L"--script=resize"});
    ASSERT_EQ(run.Wait(), kExitOk) << Joined(run.Lines());
    const auto lines = run.Lines();
    // The trailing space limits the count to the eleven registrar lines of the default table. The
    // order checked is every plug-in (the deep-link one first), then the view's first size, then
    // the status channel's handler, then the first redraw.
    EXPECT_EQ(Count(lines, "registrar "), 11);
    const int lastRegistrar = IndexOf(lines, "registrar WendrakeWindowManager");
    EXPECT_EQ(IndexOf(lines, "registrar WendrakeDeepLinks"), IndexOf(lines, "registrar "));
    EXPECT_LT(lastRegistrar, IndexOf(lines, "view "));
    EXPECT_LT(IndexOf(lines, "view "), IndexOf(lines, "handler com.quorvel.app/desktop_status"));
    EXPECT_LT(IndexOf(lines, "handler com.quorvel.app/desktop_status"), IndexOf(lines, "redraw"));
    // At 96 DPI the window sits at 10,10 with 1280x720 and is still hidden when the script runs.
    EXPECT_NE(IndexOf(lines, "window 10,10 1280x720 hidden"), -1) << Joined(lines);
    // The view first fills the client area, then follows the window's new size.
    const std::string engine = lines[static_cast<std::size_t>(IndexOf(lines, "engine "))].substr(7);
    EXPECT_EQ(lines[static_cast<std::size_t>(IndexOf(lines, "view "))], "view " + engine);
    // The resize script's 800x600 adds at least one more view line.
    EXPECT_GE(Count(lines, "view "), 2);
    // The content host is released before the launcher returns its exit code.
    EXPECT_LT(IndexOf(lines, "engine released"), IndexOf(lines, "exit 0"));
}

TEST(Win32Program, TheWindowIsPlacedByTheMonitorDpi)
{
    // Each DPI reaches the host through WENDRAKE_TEST_HOST_DPI and FixedDpi. The expected frames
    // are 10 and 1280x720 times 1.25 and 1.5, as in the in-process scaling test.
    for (const auto &[dpi, expected] : {std::pair{L"120", "window 12,12 1600x900 hidden"},
                                        std::pair{L"144", "window 15,15 1920x1080 hidden"}}) {
        HostRun run({L"--script=resize"}, dpi);
        ASSERT_EQ(run.Wait(), kExitOk);
        EXPECT_NE(IndexOf(run.Lines(), expected), -1) << Joined(run.Lines());
    }
}

TEST(Win32Program, TheStatusChannelDrivesTheTaskbar)
{
    HostRun run({L"--script=status"});
    ASSERT_EQ(run.Wait(), kExitOk);
    std::vector<std::string> overlays;
    // Each overlay line is cut to icon or none plus its bracketed description, dropping the
    // handle's text. find("none") == 8 holds when none directly follows the 8 characters of
    // "overlay ".
    for (const std::string &l : run.Lines())
        if (l.rfind("overlay ", 0) == 0)
            overlays.push_back(l.find("none") == 8 ? "none [" + l.substr(l.find('[') + 1) : "icon [" + l.substr(l.find('[') + 1));
    // Twelve status calls give six overlays. The repeats, the list after the upper-case OK (the
    // badge is already none), the non-boolean connected and the missing value add none.
    EXPECT_EQ(overlays, (std::vector<std::string>{"icon [Connected]", "icon [No ping]", "icon [Connected]", "none []",
                                                  "icon [Connected]", "none []"}))
        << Joined(run.Lines());
    EXPECT_EQ(Count(run.Lines(), "status blink -> not implemented"), 1);
    // All calls except blink reply success, malformed ones included: 11 of the 12.
    EXPECT_EQ(Count(run.Lines(), "-> success"), 11);
    // Every taskbar made is released again.
    EXPECT_EQ(Count(run.Lines(), "taskbar made"), Count(run.Lines(), "taskbar released"));
}

TEST(Win32Program, ABadgeSetWhileHiddenIsShownWithTheWindow)
{
    HostRun run({L"--script=silent-badge"});
    ASSERT_EQ(run.Wait(), kExitOk);
    // The error badge set while hidden is logged once when it is set and once more after the
    // window is shown.
    EXPECT_EQ(Count(run.Lines(), "[No ping]"), 2) << Joined(run.Lines());
}

TEST(Win32Program, TheSessionEndIsAnnouncedOnceAndTheTimerEndsTheLoop)
{
    HostRun run({L"--script=session-end"});
    ASSERT_EQ(run.Wait(), kExitOk) << Joined(run.Lines());
    const auto lines = run.Lines();
    // Three WM_ENDSESSION messages are posted, yet the app hears endSession only once.
    EXPECT_EQ(Count(lines, "app heard endSession"), 1);
    EXPECT_GE(Count(lines, "engine saw timer 7"), 1) << "other timers reach the engine";
    EXPECT_EQ(Count(lines, "engine saw timer 18500"), 0);
    // The one WM_FONTCHANGE makes the host reload fonts exactly once.
    EXPECT_EQ(Count(lines, "fonts reloaded"), 1);
    // The app hears the session end before the content host is released, and the release in turn
    // comes before the exit line.
    EXPECT_LT(IndexOf(lines, "app heard endSession"), IndexOf(lines, "engine released"));
    EXPECT_LT(IndexOf(lines, "engine released"), IndexOf(lines, "exit 0"));
}

TEST(Win32Program, AnAppThatExitsOnTheSessionEndEndsTheLoopAtOnce)
{
    HostRun run({L"--script=exit-on-session-end"});
    ASSERT_EQ(run.Wait(), kExitOk) << Joined(run.Lines());
    const auto lines = run.Lines();
    EXPECT_EQ(Count(lines, "app heard endSession"), 1);
    EXPECT_LT(IndexOf(lines, "app heard endSession"), IndexOf(lines, "engine released"));
    EXPECT_EQ(Count(lines, "engine saw timer 18500"), 0);
}

TEST(Win32Program, LaterStartsHandOverTheirArgumentsAndGiveWay)
{
    // idle matches no script branch, so this host only waits. Its ready line means the window
    // exists and both handlers are set before any later start comes.
    HostRun first({L"--script=idle"});
    ASSERT_TRUE(first.WaitForLine("ready")) << Joined(first.Lines());
    const HWND running = RunningLauncherWindow();
    ASSERT_NE(running, nullptr);

    // This start finds the running window, hands both arguments over and exits with kExitOk
    // without making a content host, so its log holds no line containing engine.
    HostRun second({L"wendrake://import/https%3A%2F%2Fe.x#a", L"--flag"});
    EXPECT_EQ(second.Wait(), kExitOk);
    EXPECT_EQ(Count(second.Lines(), "engine"), 0) << "nothing started";
    EXPECT_TRUE(first.WaitForLine("app got forward [wendrake://import/https%3A%2F%2Fe.x#a] [--flag]"))
        << Joined(first.Lines());
    EXPECT_TRUE(IsWindowVisible(running)) << "brought forward";

    // --autostart alone hands nothing over; a link that merely contains it in its query is handed
    // over whole.
    HostRun atLogin({L"--autostart"});
    EXPECT_EQ(atLogin.Wait(), kExitOk);
    HostRun linkWithFlag({L"wendrake://import/x?name=--autostart"});
    EXPECT_EQ(linkWithFlag.Wait(), kExitOk);
    EXPECT_TRUE(first.WaitForLine("app got forward [wendrake://import/x?name=--autostart]"));
    EXPECT_EQ(Count(first.Lines(), "app got forward"), 2) << "the start at login sent nothing";

    // A foreign sender's message with another tag, an odd count or too many bytes changes nothing.
    std::wstring packed = PackArguments({L"wendrake://import/bad"});
    for (COPYDATASTRUCT data : {COPYDATASTRUCT{kForwardTag + 1, static_cast<DWORD>(packed.size() * 2), packed.data()},
                                COPYDATASTRUCT{kForwardTag, static_cast<DWORD>(packed.size() * 2 - 1), packed.data()}})
        SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    EXPECT_EQ(Count(first.Lines(), "wendrake://import/bad"), 0);

    // A plain WM_CLOSE ends the first host with kExitOk.
    PostMessageW(running, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(), kExitOk);
}

TEST(Win32Program, AStartAtLoginWithoutARunningWindowRunsNormally)
{
    // With no launcher window running, --autostart does not stop the start: the argument reaches
    // the content host and the script runs.
    HostRun run({L"--autostart", L"--script=resize"});
    EXPECT_EQ(run.Wait(), kExitOk);
    EXPECT_NE(IndexOf(run.Lines(), "argument [--autostart]"), -1) << Joined(run.Lines());
    EXPECT_NE(IndexOf(run.Lines(), "ready"), -1);
}

namespace {

// Arguments from every hand-over that StandInProcedure accepted, in arrival order.
std::vector<std::wstring> g_received;

// Answers TRUE to every WM_COPYDATA but keeps only the arguments UnpackArguments accepts.
LRESULT CALLBACK StandInProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COPYDATA) {
        if (const auto arguments = UnpackArguments(*reinterpret_cast<const COPYDATASTRUCT *>(lparam)))
            g_received.insert(g_received.end(), arguments->begin(), arguments->end());
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Registers the class on each call, with a repeat registration failing unnoticed, and makes a
// top-level window without WS_VISIBLE, so it starts hidden.
HWND MakeWindow(const wchar_t *className, const wchar_t *title)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = StandInProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

} // namespace

TEST(Win32Program, TheMutexOrdersStartsThatFindNoWindow)
{
    // Another instance holds the mutex and is still starting: it has no window yet.
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    ASSERT_NE(mutex, nullptr);
    g_received.clear();
    {
        HostRun later({L"wendrake://import/early"});
        // Its window comes a moment later; the waiting start hands the link over then.
        Sleep(2500);
        const HWND starting = MakeWindow(kWindowClassName, kWindowTitle);
        EXPECT_EQ(later.Wait(), kExitOk);
        EXPECT_EQ(Count(later.Lines(), "engine"), 0);
        EXPECT_EQ(g_received, std::vector<std::wstring>{L"wendrake://import/early"});
        DestroyWindow(starting);
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
    }
    {
        // No window comes, but another program's window has the title: it is shown normally.
        const HWND foreign = MakeWindow(L"SOMEONE_ELSE", kWindowTitle);
        ASSERT_FALSE(IsWindowVisible(foreign));
        HostRun later({L"wendrake://import/late"});
        EXPECT_EQ(later.Wait(), kExitOk);
        Pump();
        EXPECT_TRUE(IsWindowVisible(foreign));
        EXPECT_EQ(Count(later.Lines(), "engine"), 0);
        // Released here, so the first start below finds the mutex free.
        ReleaseMutex(mutex);
        CloseHandle(mutex);

        // Without the mutex the foreign window does not stop a first start.
        ShowWindow(foreign, SW_HIDE);
        HostRun first({L"--script=resize"});
        EXPECT_EQ(first.Wait(), kExitOk);
        EXPECT_NE(IndexOf(first.Lines(), "ready"), -1) << Joined(first.Lines());
        // A first start leaves the foreign window hidden even though it carries the launcher's
        // title.
        EXPECT_FALSE(IsWindowVisible(foreign));
        DestroyWindow(foreign);
    }
}

TEST(Win32Program, TheProgramCarriesItsIconVersionAndManifest)
{
    // LOAD_LIBRARY_AS_DATAFILE maps the executable for its resources only and runs none of its
    // code.
    const HMODULE host = LoadLibraryExW(TestHost().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(host, nullptr);
    const HRSRC group = FindResourceW(host, MAKEINTRESOURCEW(101), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
    ASSERT_NE(group, nullptr);
    const auto *directory = static_cast<const WORD *>(LockResource(LoadResource(host, group)));
    ASSERT_NE(directory, nullptr);
    // A group icon directory begins with three WORDs (reserved, type and count), so index 2 is the
    // number of images.
    EXPECT_EQ(directory[2], 7) << "seven images";
    EXPECT_NE(FindResourceW(host, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_MANIFEST)), nullptr);
    FreeLibrary(host);

    DWORD ignored = 0;
    // GetFileVersionInfoSizeW gives the buffer size the version block needs; 0 means there is no
    // version resource.
    const DWORD size = GetFileVersionInfoSizeW(TestHost().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(TestHost().c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed VS_FIXEDFILEINFO part of the block.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // Each DWORD holds two 16-bit parts, high first. (5 << 16) | 9 is 5.9 and (15 << 16) | 50915
    // is 15.50915, the same numbers as the ProductVersion text below.
    EXPECT_EQ(fixed->dwFileVersionMS, (5u << 16) | 9u);
    EXPECT_EQ(fixed->dwFileVersionLS, (15u << 16) | 50915u);
    EXPECT_EQ(fixed->dwFileOS, 4u);
    EXPECT_EQ(fixed->dwFileType, 1u);
    wchar_t *text = nullptr;
    // The block name joins a language id and a code page in hex, as version resources name their
    // string tables.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904e4\\ProductVersion",
                               reinterpret_cast<void **>(&text), &length));
    EXPECT_EQ(std::wstring(text), L"5.9.15+50915");
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904e4\\OriginalFilename",
                               reinterpret_cast<void **>(&text), &length));
    EXPECT_EQ(std::wstring(text), L"Wendrake.exe");
}
