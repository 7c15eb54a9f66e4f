#pragma once

#include "features/connection/model/connection_failure.h"
#include "features/connection/model/connection_status.h"
#include "core/provider/async_value.h"

#include <QColor>
#include <QString>

#include <optional>

namespace wendrake {

using ConnectionState = AsyncValue<ConnectionStatus, ConnectionFailure>;

// The connection as the home screen draws it.
enum class TovrelLook { loading, disconnected, connecting, waiting, noProxies, connected, hotReloading, disconnecting, failed };

struct TovrelLookX {
    static bool isBusy(TovrelLook look);
    // Light texts: every look but the two live ones, whose page background is light.
    static bool isDark(TovrelLook look);
    static bool isLive(TovrelLook look) { return look == TovrelLook::connected || look == TovrelLook::hotReloading; }
};

TovrelLook tovrelLookOf(const ConnectionState &state);
// The failure behind the failed look, when it is known.
std::optional<ConnectionFailure> tovrelFailureOf(const ConnectionState &state);

// What a tap on the button does, chosen from the status itself rather than from the look: a
// status still loading does nothing, whatever earlier value it shows.
enum class TovrelTap { none, connect, stop };
TovrelTap tovrelTapOf(const ConnectionState &state);

// One row of the look table.
struct TovrelLookStyle {
    QString labelKey;   // empty for no label
    QString hintKey;    // empty for no hint
    // Transparent for no spinner ring.
    QColor spinner;
    bool redRing = false;
    bool rays = false;
    double emblemOpacity = 0.55;
    bool operator==(const TovrelLookStyle &) const = default;
};
TovrelLookStyle tovrelStyleOf(TovrelLook look);

QString tovrelLookName(TovrelLook look);

} // namespace wendrake
