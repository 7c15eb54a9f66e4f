/*
 * Maps a connection status to what the tray and taskbar show. badgeOf picks the badge, which
 * trayIconPath and trayTooltip then use alongside the status, trayMenu builds the translated menu,
 * and menuFingerprint flattens such a menu into one string for comparison; no state is kept
 * between calls.
 */
#include "features/tray/notifier/tray_model.h"

#include "core/localization/translations.h"
#include "features/connection/model/connection_status.h"

#include <QStringList>

namespace wendrake {

QString badgeName(DesktopBadgeStatus status)
{
    // Only ok and error have names of their own; none breaks out of the switch, so it and any
    // value outside the enum both fall through to "none".
    switch (status) {
    case DesktopBadgeStatus::ok:
        return QStringLiteral("ok");
    case DesktopBadgeStatus::error:
        return QStringLiteral("error");
    case DesktopBadgeStatus::none:
        break;
    }
    return QStringLiteral("none");
}

DesktopBadgeStatus badgeOf(const ConnectionStatus &status)
{
    // Connected is tested first; every status not named here, such as Connecting or Disconnected,
    // gives none.
    if (status.is<ConnectionStatus::Connected>())
        return DesktopBadgeStatus::ok;
    if (status.is<ConnectionStatus::Waiting>() || status.is<ConnectionStatus::NoAvailableProxies>())
        return DesktopBadgeStatus::error;
    return DesktopBadgeStatus::none;
}

QString trayIconPath(DesktopBadgeStatus badge, const ConnectionStatus &status, bool darkPlatform)
{
    // The badge wins over the status: ok always gives the connected icon, and a none badge while
    // Connecting or Disconnecting still gives the disconnected one. For example, none with
    // Disconnected on a dark platform gives tray_icon.ico.
    if (badge == DesktopBadgeStatus::ok)
        return QStringLiteral("assets/images/tray_icon_connected.ico");
    if (badge == DesktopBadgeStatus::error || status.is<ConnectionStatus::Connecting>() ||
        status.is<ConnectionStatus::Disconnecting>())
        return QStringLiteral("assets/images/tray_icon_disconnected.ico");
    // The plain mark in the colour that stands out on the taskbar.
    return darkPlatform ? QStringLiteral("assets/images/tray_icon.ico") : QStringLiteral("assets/images/tray_icon_dark.ico");
}

std::vector<TrayMenuItem> trayMenu(const ConnectionStatus &status, const Translations &t)
{
    QString connection;
    bool busy = false;
    // Transitional statuses show their own label and mark the item busy, which disables it; any
    // status not tested here, such as Connected or Waiting, offers to disconnect.
    if (status.is<ConnectionStatus::Disconnected>()) {
        connection = t.text(QStringLiteral("connection.connect"));
    } else if (status.is<ConnectionStatus::Connecting>()) {
        connection = t.text(QStringLiteral("connection.connecting"));
        busy = true;
    } else if (status.is<ConnectionStatus::Disconnecting>()) {
        connection = t.text(QStringLiteral("connection.disconnecting"));
        busy = true;
    } else if (status.is<ConnectionStatus::HotReloading>()) {
        connection = t.text(QStringLiteral("connection.hotReloading"));
        busy = true;
    } else {
        connection = t.text(QStringLiteral("connection.disconnect"));
    }
    const QString normal = QStringLiteral("normal");
    // The location item is enabled only while connected, and the separator, with an empty key and
    // label, is always disabled.
    return {
        {QStringLiteral("connection"), normal, connection, false, busy},
        {QStringLiteral("location"), normal, t.text(QStringLiteral("pages.home.chooseLocation")), false,
         !status.is<ConnectionStatus::Connected>()},
        {QString(), QStringLiteral("separator"), QString(), false, true},
        {QStringLiteral("settings"), normal, t.text(QStringLiteral("pages.settings.title")), false, false},
        {QStringLiteral("quit"), normal, t.text(QStringLiteral("common.quit")), false, false},
    };
}

QString menuFingerprint(const std::vector<TrayMenuItem> &items)
{
    QStringList parts;
    for (const TrayMenuItem &item : items) {
        // Type comes before key, so the quit item reads "normal|quit|<label>|false|false"; an
        // empty menu gives an empty string.
        parts << QStringList{item.type, item.key, item.label, item.checked ? QStringLiteral("true") : QStringLiteral("false"),
                             item.disabled ? QStringLiteral("true") : QStringLiteral("false")}
                     .join(u'|');
    }
    return parts.join(u';');
}

QString trayTooltip(const ConnectionStatus &status, DesktopBadgeStatus badge, int delay, const Translations &t)
{
    QString text = QStringLiteral("Wendrake - ") + status.present(t);
    // With an ok badge and a delay of 123 the text ends in " : 123ms"; with any other badge the
    // delay is left out, whatever its value.
    if (badge == DesktopBadgeStatus::ok)
        text += QStringLiteral(" : %1ms").arg(delay);
    return text;
}

} // namespace wendrake
