#pragma once

// The overlay icon on the taskbar button: the icon drawn from the shared dot, and the taskbar
// list object behind a seam so that the calls can be seen without a shell.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace wendrake::win32 {

// A new 16 x 16 icon with the dot in `fill` (0xAARRGGBB); none on failure. The caller owns it.
HICON MakeBadgeIcon(std::uint32_t fill);

// One taskbar list object, made for one change and released with it.
class TaskbarList {
public:
    virtual ~TaskbarList() = default;
    virtual void HrInit() = 0;
    virtual void SetOverlayIcon(HWND window, HICON icon, const wchar_t *description) = 0;
};

// None when the object cannot be made (COM not initialised, no shell taskbar).
using TaskbarFactory = std::function<std::unique_ptr<TaskbarList>()>;
// The shell's own object through ITaskbarList3, made in-process.
std::unique_ptr<TaskbarList> MakeShellTaskbarList();

} // namespace wendrake::win32
