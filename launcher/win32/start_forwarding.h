#pragma once

// How a later start hands its arguments to the running instance: it lets that process take the
// foreground and sends the arguments (UTF-16, each ended by a NUL) in one tagged WM_COPYDATA.
// The deep-link service of the running instance puts them on app's second-start channel.

#include "content_host.h"

#include <optional>
#include <string>
#include <vector>

namespace wendrake::win32 {

inline constexpr ULONG_PTR kForwardTag = 0x5744524B; // "WDRK"
inline constexpr DWORD kMaxForwardBytes = 64 * 1024;

std::wstring PackArguments(const std::vector<std::wstring> &arguments);
// None for another tag, an odd or oversized byte count, or data not ended by a NUL.
std::optional<std::vector<std::wstring>> UnpackArguments(const COPYDATASTRUCT &data);

// Sends this start's arguments to the running window; its answer is not looked at.
void ForwardStartTo(HWND running, const std::vector<std::wstring> &arguments);

// The deep-link service's registration: takes forwarded arguments off the window's messages.
void RegisterDeepLinks(PluginRegistrar *registrar);

} // namespace wendrake::win32
