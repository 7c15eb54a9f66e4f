/*
 * Hosts the engine's view inside the top-level Win32 window and serves the channels that app uses.
 * OnCreated makes the view controller through the factory, registers plug-ins, embeds the view,
 * and installs the status handler and the session channel. Status calls pass through
 * decideStatusCall and BadgeTracker to a taskbar overlay icon. On WM_ENDSESSION, HandleMessage
 * gives app up to the limit inside a nested message loop; other messages go to the engine first,
 * then to the base window.
 */
#include "engine_host_window.h"

#include "common/status_call.h"
#include "plugin_registration.h"

namespace wendrake::win32 {

namespace {

// The status call's arguments as the shared rules read them.
class ValueArguments {
public:
    // The pointer may be null, and isMap reports false in that case.
    explicit ValueArguments(const Value *value) : m_value(value) {}
    bool isMap() const { return m_value && m_value->map(); }
    std::optional<std::string> stringAt(std::string_view key) const
    {
        const Value *v = m_value->at(key);
        const std::string *s = v ? v->string() : nullptr;
        return s ? std::optional<std::string>(*s) : std::nullopt;
    }
    std::optional<bool> boolAt(std::string_view key) const
    {
        const Value *v = m_value->at(key);
        const bool *b = v ? std::get_if<bool>(&v->data) : nullptr;
        return b ? std::optional<bool>(*b) : std::nullopt;
    }

private:
    const Value *m_value;
};

// Copies each char into a wchar_t unchanged, so only ASCII text keeps the same characters.
std::wstring Widen(const char *ascii)
{
    std::wstring out;
    for (; *ascii; ++ascii)
        out.push_back(static_cast<wchar_t>(*ascii));
    return out;
}

} // namespace

// The TaskbarButtonCreated message id is registered once here. HandleMessage checks it for zero so
// that a failed registration matches no message.
EngineHostWindow::EngineHostWindow(EngineProject project, ContentHostFactory contentHosts, TaskbarFactory taskbars)
    : project_(std::move(project)), content_hosts_(std::move(contentHosts)), taskbars_(std::move(taskbars)),
      taskbar_button_created_(RegisterWindowMessageW(L"TaskbarButtonCreated"))
{
}

EngineHostWindow::~EngineHostWindow()
{
    // ApplyBadge makes the overlay icons on first use, and they are owned and freed here.
    if (connected_badge_)
        DestroyIcon(connected_badge_);
    if (error_badge_)
        DestroyIcon(error_badge_);
    connected_badge_ = error_badge_ = nullptr;
    // The engine goes before the native window (the base destructor destroys that).
    view_controller_.reset();
    session_channel_.reset();
}

bool EngineHostWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    const RECT frame = ClientArea();
    // Drops any earlier controller before a new one is made.
    view_controller_.reset();
    if (content_hosts_)
        view_controller_ = content_hosts_(TopLevelHandle(), frame.right - frame.left, frame.bottom - frame.top, project_);
    // Creation fails without a factory, or when the controller has no engine or no view.
    if (!view_controller_ || !view_controller_->hasEngine() || !view_controller_->hasView())
        return false;
    RegisterPluginLibraries(*view_controller_);
    AttachContent(view_controller_->viewWindow());
    Messenger &messenger = view_controller_->messenger();
    messenger.setHandler(kDesktopStatusChannel, [this](const std::string &method, const Value *arguments,
                                                       const Reply &reply) { HandleStatusCall(method, arguments, reply); });
    // Keeps a pointer to the messenger, which the view controller owns, so the two are reset
    // together.
    session_channel_ = std::make_unique<Channel>(Channel{&messenger, kSessionChannel});
    view_controller_->forceRedraw();
    return true;
}

void EngineHostWindow::OnDestroying()
{
    session_channel_.reset();
    view_controller_.reset();
    Win32Window::OnDestroying();
}

void EngineHostWindow::HandleStatusCall(const std::string &method, const Value *arguments, const Reply &reply)
{
    const launcher::StatusCallDecision decision = launcher::decideStatusCall(method, ValueArguments(arguments));
    if (!decision.implemented) {
        reply(MethodResult{MethodResult::Kind::notImplemented, {}});
        return;
    }
    ShowStatusBadge(decision.state);
    reply(MethodResult{MethodResult::Kind::success, {}});
}

void EngineHostWindow::ShowStatusBadge(const std::string &status)
{
    // Before the window exists, the state is not recorded at all.
    if (!TopLevelHandle())
        return;
    if (!badge_.accept(status))
        return;
    ApplyBadge();
}

void EngineHostWindow::ApplyBadge()
{
    const HWND window = TopLevelHandle();
    if (!window || !taskbars_)
        return;
    // A fresh taskbar object is made for each update, and HrInit is called on it before
    // SetOverlayIcon.
    std::unique_ptr<TaskbarList> taskbar = taskbars_();
    if (!taskbar)
        return;
    taskbar->HrInit();
    const std::string &state = badge_.last();
    const std::wstring description = Widen(launcher::badgeDescription(state));
    if (const std::optional<std::uint32_t> fill = launcher::badgeFill(state)) {
        // The "ok" state caches its icon in connected_badge_, and every other filled state uses
        // error_badge_.
        HICON &icon = state == "ok" ? connected_badge_ : error_badge_;
        if (!icon)
            icon = MakeBadgeIcon(*fill);
        if (icon)
            taskbar->SetOverlayIcon(window, icon, description.c_str());
    } else {
        // With no fill, the overlay is cleared while the description is still passed.
        taskbar->SetOverlayIcon(window, nullptr, description.c_str());
    }
}

void EngineHostWindow::AwaitExit()
{
    // Windows may end the process as soon as WM_ENDSESSION returns: app's exit runs here, until
    // the window is destroyed or the timer gives up. The quit message is left for the outer loop.
    PostQuitMessage(RunMessageLoop());
}

LRESULT EngineHostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_ENDSESSION) {
        // A false wparam means the session is not ending after all. A second WM_ENDSESSION is
        // ignored.
        if (wparam && !session_ending_) {
            session_ending_ = true;
            // The call passes no reply callback, so any answer is dropped.
            if (session_channel_)
                session_channel_->messenger->invoke(session_channel_->name, "endSession", nullptr, {});
            SetTimer(window, kSessionEndTimer, kSessionEndLimitMs, nullptr);
            // Returns only after the nested loop quits, either because the window was destroyed or
            // because the timer below fired.
            AwaitExit();
        }
        return 0;
    }
    if (message == WM_TIMER && wparam == kSessionEndTimer) {
        KillTimer(window, kSessionEndTimer);
        // Ends the nested loop in AwaitExit with code 0, and AwaitExit posts that code again for
        // the outer loop.
        PostQuitMessage(0);
        return 0;
    }
    // The engine sees each message first. If it returns a result, the launcher's own handling is
    // skipped.
    if (view_controller_)
        if (const std::optional<LRESULT> handled = view_controller_->offerMessage(window, message, wparam, lparam))
            return *handled;
    // Font changes reach the engine this way only when its own message handling returned no
    // result.
    if (message == WM_FONTCHANGE && view_controller_)
        view_controller_->reloadSystemFonts();
    // A button made after the badge was set, or a window shown after a silent start, gets the
    // badge again.
    if (((taskbar_button_created_ && message == taskbar_button_created_) || (message == WM_SHOWWINDOW && wparam)) &&
        badge_.last() != "none")
        ApplyBadge();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace wendrake::win32
