import QtQuick
import QtQuick.Controls
import Wendrake

// An 18-pixel primary-coloured badge with a pin: the active profile keeps this proxy loaded.
Rectangle {
    width: 18
    height: 18
    radius: 9
    color: Theme.theme.colorScheme.primary
    border.width: 2
    border.color: Theme.theme.colorScheme.surface
    ToolTip.text: L10n.tr.text("dialogs.proxyInfo.keepLoaded")
    ProxyGlyph { anchors.centerIn: parent; name: "pin"; size: 11; color: Theme.theme.colorScheme.onPrimary }
}
