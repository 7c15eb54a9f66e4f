/*
 * Maps a status word to its badge data and draws the dot. Only "ok" and "error" have a fill and a
 * description; every other word reads as "none". The tracker compares states after that same
 * normalisation, so "", "foo" and "none" count as one state.
 */
#include "badge.h"

#include <cmath>

namespace wendrake::launcher {

std::string normaliseBadgeState(std::string_view state)
{
    if (state == "ok" || state == "error")
        return std::string(state);
    return "none";
}

std::optional<std::uint32_t> badgeFill(std::string_view state)
{
    if (state == "ok")
        return kConnectedFill;
    if (state == "error")
        return kErrorFill;
    return std::nullopt;
}

const char *badgeDescription(std::string_view state)
{
    if (state == "ok")
        return "Connected";
    if (state == "error")
        return "No ping";
    return "";
}

// Each pixel is placed by its distance from the centre (11.02, 3.98): beyond 4.48 it is
// transparent, from 3.48 to 4.48 it is the opaque white rim, and inside that it takes the fill.
// For example, (11,4) lies about 0.03 away and gets the fill, while (15,4) lies 3.98 away and is
// rim.
std::array<std::uint32_t, kBadgeSize * kBadgeSize> badgePixels(std::uint32_t fill)
{
    std::array<std::uint32_t, kBadgeSize * kBadgeSize> pixels{};
    for (int y = 0; y < kBadgeSize; ++y) {
        for (int x = 0; x < kBadgeSize; ++x) {
            // Single precision on purpose: the rim's edge pixels depend on it.
            const float dx = static_cast<float>(x) - 11.02f;
            const float dy = static_cast<float>(y) - 3.98f;
            const float d = std::sqrt(dx * dx + dy * dy);
            std::uint32_t &pixel = pixels[static_cast<std::size_t>(y * kBadgeSize + x)];
            if (d > 4.48f)
                pixel = 0;
            else if (d >= 3.48f)
                pixel = 0xFFFFFFFF;
            else
                pixel = fill;
        }
    }
    return pixels;
}

bool BadgeTracker::accept(std::string_view state)
{
    std::string normalised = normaliseBadgeState(state);
    // A repeated normalised state is turned down; e.g. "foo" after "none" changes nothing.
    if (normalised == m_last)
        return false;
    m_last = std::move(normalised);
    return true;
}

} // namespace wendrake::launcher
