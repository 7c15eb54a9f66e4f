import QtQuick
import QtQuick.Controls
import Wendrake

// "Quick test" with its hint and a switch; the help button opens what it does.
Column {
    id: quick
    property bool value: true
    property bool helpOpen: false
    signal toggled(bool value)
    spacing: 4

    Item {
        width: quick.width
        height: 52
        MouseArea { anchors.fill: parent; onClicked: quick.toggled(!quick.value) }
        ProxyGlyph {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            name: "speed"; size: 22
            color: quick.value ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.onSurfaceVariant
        }
        Column {
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: toggle.left
            anchors.verticalCenter: parent.verticalCenter
            Row {
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr.text("dialogs.keepTop.quick")
                    font.pixelSize: 15
                    color: Theme.theme.colorScheme.onSurface
                }
                AbstractButton {
                    objectName: "quickHelp"
                    implicitWidth: 24
                    implicitHeight: 24
                    ToolTip.text: L10n.tr.text("dialogs.keepTop.quickHelp")
                    onClicked: quick.helpOpen = !quick.helpOpen
                    contentItem: ProxyGlyph {
                        name: "help"; size: 18
                        color: quick.helpOpen ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.onSurfaceVariant
                    }
                    background: Item {}
                }
            }
            Text {
                text: L10n.tr.text("dialogs.keepTop.quickHint")
                font.pixelSize: 12
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
        }
        // Drawn here: the style's switch needs shader effects the software renderer lacks.
        AbstractButton {
            id: toggle
            objectName: "quickSwitch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 52
            implicitHeight: 32
            onClicked: quick.toggled(!quick.value)
            background: Rectangle {
                radius: 16
                color: quick.value ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.surfaceContainerHighest
                border.width: quick.value ? 0 : 2
                border.color: Theme.theme.colorScheme.outline
                Rectangle {
                    width: quick.value ? 24 : 16
                    height: width
                    radius: width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    x: quick.value ? parent.width - width - 4 : 8
                    color: quick.value ? Theme.theme.colorScheme.onPrimary : Theme.theme.colorScheme.outline
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
        }
    }
    Column {
        width: quick.width
        spacing: 6
        visible: quick.helpOpen
        height: quick.helpOpen ? implicitHeight : 0
        clip: true
        Behavior on height { NumberAnimation { duration: 200 } }
        Repeater {
            model: [["bolt", "dialogs.keepTop.quickFirst"], ["check", "dialogs.keepTop.quickStop"],
                    ["refresh", "dialogs.keepTop.quickNew"]]
            delegate: Row {
                required property var modelData
                spacing: 8
                ProxyGlyph { name: modelData[0]; size: 16; color: Theme.theme.colorScheme.onSurfaceVariant }
                Text {
                    width: quick.width - 24
                    text: L10n.tr.text(modelData[1])
                    font.pixelSize: 12
                    color: Theme.theme.colorScheme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
