import QtQuick
import Wendrake

// An open lock and "Not secure" in the error colour, half transparent when dimmed.
Item {
    id: badge
    property bool dimmed: false
    property string reason
    signal opened()

    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: L10n.tr.text("pages.proxies.insecure.title")

    Row {
        id: row
        spacing: 3
        opacity: badge.dimmed ? 0.5 : 1
        ProxyGlyph { anchors.verticalCenter: parent.verticalCenter; name: "lockOpen"; size: 14; color: Theme.theme.colorScheme.error }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr.text("pages.proxies.insecure.badge")
            color: Theme.theme.colorScheme.error
            font.pixelSize: 12
            font.weight: 600
            wrapMode: Text.NoWrap
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: badge.opened()
    }
}
