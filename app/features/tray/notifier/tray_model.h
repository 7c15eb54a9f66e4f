#pragma once

#include <QString>

#include <vector>

namespace wendrake {

class ConnectionStatus;
class Translations;

// The taskbar badge the launcher draws; its name is what the launcher receives.
enum class DesktopBadgeStatus { none, error, ok };
QString badgeName(DesktopBadgeStatus status);

// Connected: ok; waiting or without available proxies: error; otherwise none.
DesktopBadgeStatus badgeOf(const ConnectionStatus &status);

// The asset path of the tray icon ("assets/images/…").
QString trayIconPath(DesktopBadgeStatus badge, const ConnectionStatus &status, bool darkPlatform);

struct TrayMenuItem {
    QString key; // empty for a separator
    QString type; // "normal" or "separator"
    QString label;
    bool checked = false;
    bool disabled = false;
    bool operator==(const TrayMenuItem &) const = default;
};

// Connection, location, a separator, settings and quit, labelled and enabled by the status.
std::vector<TrayMenuItem> trayMenu(const ConnectionStatus &status, const Translations &t);
// Type, key, label, checked and disabled of each item joined by "|", the items by ";".
QString menuFingerprint(const std::vector<TrayMenuItem> &items);

// "Wendrake - Connected : 123ms" (the delay only while the badge is ok).
QString trayTooltip(const ConnectionStatus &status, DesktopBadgeStatus badge, int delay, const Translations &t);

} // namespace wendrake
