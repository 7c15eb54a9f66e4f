#pragma once

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace wendrake {

// The layout rule of an animated switcher that tolerates repeated keys: of the previous children
// that share a key with a newer one (or with the current child) only the newest stays; children
// without a key all stay. The result is bottom to top: the remaining previous children, oldest
// first, then the current child. `keyOf` gives a child's key or none.
template <typename Child, typename KeyOf>
std::vector<Child> uniqueKeysLayout(const std::optional<Child> &current, const std::vector<Child> &previous, KeyOf keyOf)
{
    std::set<QString> seen;
    if (current)
        if (const std::optional<QString> key = keyOf(*current))
            seen.insert(*key);
    std::vector<bool> keep(previous.size(), true);
    for (std::size_t i = previous.size(); i-- > 0;) {
        const std::optional<QString> key = keyOf(previous[i]);
        if (!key)
            continue;
        keep[i] = seen.insert(*key).second;
    }
    std::vector<Child> stack;
    for (std::size_t i = 0; i < previous.size(); ++i)
        if (keep[i])
            stack.push_back(previous[i]);
    if (current)
        stack.push_back(*current);
    return stack;
}

} // namespace wendrake
