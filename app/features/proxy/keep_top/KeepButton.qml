import QtQuick
import QtQuick.Controls
import Wendrake

// A filled pill: the label confirms; its side button opens the count picker.
Item {
    id: keep
    property string label
    property string tooltip
    property var counts: []
    property int current: 0
    property Component regionChooser: null
    signal pressed()
    signal picked(int value)

    implicitHeight: 48
    implicitWidth: 320

    function openMenu() { menu.open() }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.theme.colorScheme.primary
    }
    AbstractButton {
        id: main
        objectName: "keepButton"
        anchors.left: parent.left
        anchors.right: side.left
        height: parent.height
        focus: true
        onClicked: keep.pressed()
        background: Rectangle {
            radius: height / 2
            color: main.visualFocus ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        }
        contentItem: Row {
            spacing: 8
            leftPadding: 16
            ProxyGlyph { anchors.verticalCenter: parent.verticalCenter; name: "filter"; size: 18; color: Theme.theme.colorScheme.onPrimary }
            Text {
                objectName: "keepLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: main.width - 50
                text: keep.label
                font.family: Theme.theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.theme.colorScheme.onPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    AbstractButton {
        id: side
        objectName: "keepMenuButton"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        ToolTip.text: keep.tooltip
        ToolTip.visible: hovered
        onClicked: menu.opened ? menu.close() : menu.open()
        background: Rectangle { radius: 20; color: Qt.rgba(1, 1, 1, 0.16) }
        contentItem: ProxyGlyph { name: "dropDown"; size: 24; color: Theme.theme.colorScheme.onPrimary }
    }
    Popup {
        id: menu
        objectName: "countMenu"
        y: keep.height + 6
        x: keep.width - width
        padding: 0
        background: Rectangle {
            radius: 16
            color: Theme.theme.colorScheme.surfaceContainerHigh
            border.width: 1
            border.color: Theme.theme.colorScheme.outlineVariant
        }
        contentItem: CountPicker {
            title: keep.tooltip
            counts: keep.counts
            current: keep.current
            regionChooser: keep.regionChooser
            onPicked: value => { keep.picked(value); menu.close() }
        }
    }
}
