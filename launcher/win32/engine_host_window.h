#pragma once

// The launcher's top-level window with the UI engine's view in its client area: it starts the
// engine, registers the plug-ins, opens the status and session channels, passes messages to the
// engine first, shows the connection badge and announces the end of the Windows session.

#include "content_host.h"
#include "taskbar_badge.h"
#include "win32_window.h"

#include "common/badge.h"

#include <memory>
#include <string>

namespace wendrake::win32 {

inline constexpr UINT_PTR kSessionEndTimer = 18500;
inline constexpr UINT kSessionEndLimitMs = 5000;

class EngineHostWindow : public Win32Window {
public:
    EngineHostWindow(EngineProject project, ContentHostFactory contentHosts,
                     TaskbarFactory taskbars = MakeShellTaskbarList);
    ~EngineHostWindow() override;

    void HandleStatusCall(const std::string &method, const Value *arguments, const Reply &reply);
    void ShowStatusBadge(const std::string &status);
    const std::string &LastStatus() const { return badge_.last(); }
    ContentHost *Content() const { return view_controller_.get(); }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroying() override;

private:
    // A named channel on the engine's messenger.
    struct Channel {
        Messenger *messenger;
        std::string name;
    };

    void ApplyBadge();
    void AwaitExit();

    std::unique_ptr<Channel> session_channel_;
    bool session_ending_ = false;
    EngineProject project_;
    std::unique_ptr<ContentHost> view_controller_;
    HICON connected_badge_ = nullptr;
    HICON error_badge_ = nullptr;
    launcher::BadgeTracker badge_;
    ContentHostFactory content_hosts_;
    TaskbarFactory taskbars_;
    UINT taskbar_button_created_ = 0;
};

} // namespace wendrake::win32
