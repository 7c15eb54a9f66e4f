import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// A labelled value; with a copy text a tap copies it and the label reads "Copied" for a moment.
Rectangle {
    id: tile

    property string label
    property string value
    property string copyText: ""
    // Copies the text and answers whether the clipboard took it; the dialog's model does it.
    property var copy: null
    // An optional control at the end.
    property alias trailing: trailingSlot.data
    readonly property bool dark: Material.theme === Material.Dark

    implicitWidth: row.implicitWidth + 24
    implicitHeight: Math.max(56, row.implicitHeight + 16)
    radius: 12
    color: dark ? "#3A3B45" : "#E3E1EC"

    CopiedFlag {
        id: copied
    }

    TapHandler {
        enabled: tile.copyText.length > 0
        onTapped: {
            // "Copied" only once the clipboard holds the text.
            if (tile.copy && tile.copy(tile.copyText))
                copied.mark()
        }
    }
    HoverHandler {
        enabled: tile.copyText.length > 0
        cursorShape: Qt.PointingHandCursor
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: trailingSlot.children.length > 0 ? 4 : 12
        spacing: 4
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            CopiedSwap {
                objectName: "tileLabel"
                Layout.fillWidth: true
                label: tile.label
                copied: copied.value
                font.pixelSize: 12
                labelColor: tile.Material.hintTextColor
            }
            Label {
                objectName: "tileValue"
                Layout.fillWidth: true
                text: tile.value
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
                LayoutMirroring.enabled: false
                font.pixelSize: 16
                color: tile.Material.foreground
            }
        }
        Item {
            id: trailingSlot
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
            visible: children.length > 0
        }
    }
}
