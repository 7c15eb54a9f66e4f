#pragma once

#include <QString>

namespace wendrake {

// An IP address masked for display: "192.*.*.20", "2001:***::*"; "*.*.*.*" for anything else.
QString obscureIp(const QString &address);

} // namespace wendrake
