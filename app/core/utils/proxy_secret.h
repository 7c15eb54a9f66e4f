#pragma once

#include <QString>

namespace wendrake {

// A new password for the local proxy and LAN sharing: "xxxx-xxxx", drawn from 57
// characters that cannot be mistaken for one another (no I, O, l, 0 or 1).
// Throws std::runtime_error when the secure random source fails.
QString generateProxySecret();

} // namespace wendrake
