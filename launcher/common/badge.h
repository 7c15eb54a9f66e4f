#pragma once

// The connection badge shared by both launchers: the states the status channel accepts, the
// repeated-state filter and the 16 x 16 dot. Plain C++ so that the Win32 build compiles it too.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendrake::launcher {

inline constexpr std::uint32_t kConnectedFill = 0xFF34C759;
inline constexpr std::uint32_t kErrorFill = 0xFFE53935;
inline constexpr int kBadgeSize = 16;

// "ok" and "error" stay, everything else is "none".
std::string normaliseBadgeState(std::string_view state);
// The fill of a state's dot; none for "none".
std::optional<std::uint32_t> badgeFill(std::string_view state);
// The accessible description of a state's overlay (fixed English texts).
const char *badgeDescription(std::string_view state);

// 0xAARRGGBB words, rows from the top: a disc near the top-right corner with a white rim.
std::array<std::uint32_t, kBadgeSize * kBadgeSize> badgePixels(std::uint32_t fill);

// The state last shown. A state is recorded before anyone tries to show it, so a state whose
// display failed is not tried again until another came in between.
class BadgeTracker {
public:
    // True when the normalised state differs from the last one (and is now the last one).
    bool accept(std::string_view state);
    const std::string &last() const { return m_last; }

private:
    std::string m_last = "none";
};

} // namespace wendrake::launcher
