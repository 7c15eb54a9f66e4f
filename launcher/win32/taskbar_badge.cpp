/*
 * Draws the badge dot into a new icon and wraps the shell's taskbar list object behind
 * TaskbarList, so the window sets overlay icons through a factory. MakeBadgeIcon copies the shared
 * pixel array into a 32-bit DIB section and pairs it with a monochrome mask.
 */
#include "taskbar_badge.h"

#include "common/badge.h"

#include <shobjidl.h>

#include <cstring>

namespace wendrake::win32 {

HICON MakeBadgeIcon(std::uint32_t fill)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = launcher::kBadgeSize;
    // The negative height makes the DIB top-down, so the first row of the pixel array is the top
    // row of the icon.
    info.bmiHeader.biHeight = -launcher::kBadgeSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The screen DC is only needed to create the section, so it is released right away.
    ReleaseDC(nullptr, screen);
    if (!colour || !bits) {
        if (colour)
            DeleteObject(colour);
        return nullptr;
    }
    const auto pixels = launcher::badgePixels(fill);
    std::memcpy(bits, pixels.data(), sizeof pixels);
    HBITMAP mask = CreateBitmap(launcher::kBadgeSize, launcher::kBadgeSize, 1, 1, nullptr);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = mask;
    icon.hbmColor = colour;
    HICON made = CreateIconIndirect(&icon);
    // CreateIconIndirect copies the bitmaps, so both are deleted here whether or not the icon was
    // made.
    DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return made;
}

namespace {

class ShellTaskbarList final : public TaskbarList {
public:
    explicit ShellTaskbarList(ITaskbarList3 *list) : m_list(list) {}
    ~ShellTaskbarList() override { m_list->Release(); }
    void HrInit() override { m_list->HrInit(); }
    void SetOverlayIcon(HWND window, HICON icon, const wchar_t *description) override
    {
        m_list->SetOverlayIcon(window, icon, description);
    }

private:
    ITaskbarList3 *m_list;
};

} // namespace

std::unique_ptr<TaskbarList> MakeShellTaskbarList()
{
    ITaskbarList3 *list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void **>(&list))) ||
        !list)
        return nullptr;
    return std::make_unique<ShellTaskbarList>(list);
}

} // namespace wendrake::win32
