import QtQuick
import QtQuick.Controls
import Wendrake

// A compact filter chip: its icon while off, a check mark while on; a tap runs `toggled`.
AbstractButton {
    id: chip
    property string label
    property string glyph
    property bool selected: false
    property bool dropDown: false
    property string fontFamily: Theme.theme.fontFamily
    signal toggled()

    implicitHeight: 32
    implicitWidth: face.implicitWidth + 20
    onClicked: chip.toggled()

    background: Rectangle {
        radius: 8
        color: chip.selected ? Theme.theme.colorScheme.secondaryContainer : "transparent"
        border.width: chip.selected ? 0 : 1
        border.color: Theme.theme.colorScheme.outline
    }
    contentItem: Row {
        id: face
        spacing: 6
        leftPadding: 10
        KeepTagsGlyph {
            visible: chip.selected || chip.glyph !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: chip.selected ? "check" : chip.glyph
            size: 16
            color: chip.selected ? Theme.theme.colorScheme.onSecondaryContainer : Theme.theme.colorScheme.onSurfaceVariant
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            font.family: chip.fontFamily
            font.pixelSize: 13
            color: chip.selected ? Theme.theme.colorScheme.onSecondaryContainer : Theme.theme.colorScheme.onSurface
        }
        KeepTagsGlyph {
            visible: chip.dropDown
            anchors.verticalCenter: parent.verticalCenter
            name: "dropDown"
            size: 16
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
    }
}
