import QtQuick
import Wendrake

// A small rounded chip: an icon and one line of text, with a drop-down arrow when it can be
// tapped.
Rectangle {
    id: fact
    property string icon
    property string text
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    property bool tappable: false
    property bool emoji: false
    property bool active: true
    signal tapped()

    readonly property color ink: Theme.theme.colorScheme.onSurface
    implicitHeight: 30
    implicitWidth: row.implicitWidth + 20
    radius: 10
    color: tinted ? Qt.rgba(tint.r, tint.g, tint.b, 0.14) : Qt.rgba(ink.r, ink.g, ink.b, 0.06)

    Row {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, fact.width - 20)
        spacing: 6
        ProxyGlyph {
            anchors.verticalCenter: parent.verticalCenter
            name: fact.icon
            size: 15
            color: fact.tinted ? fact.tint : Theme.theme.colorScheme.onSurfaceVariant
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 21 - (fact.tappable ? 20 : 0))
            text: fact.text
            font.family: Theme.theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: fact.tinted ? fact.tint : Theme.theme.colorScheme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        ProxyGlyph {
            visible: fact.tappable
            anchors.verticalCenter: parent.verticalCenter
            name: "dropDown"
            size: 16
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: fact.tappable && fact.active
        onClicked: fact.tapped()
    }
}
