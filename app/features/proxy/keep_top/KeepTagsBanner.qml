import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// A tinted bar with a moon, the text and the action at its end.
Rectangle {
    id: banner
    property string text
    property alias action: actionSlot.data

    implicitHeight: Math.max(48, line.implicitHeight + 16)
    radius: 12
    color: Qt.rgba(Theme.theme.colorScheme.tertiary.r, Theme.theme.colorScheme.tertiary.g,
                   Theme.theme.colorScheme.tertiary.b, 0.12)
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 10
        KeepTagsGlyph { name: "moon"; size: 20; color: Theme.theme.colorScheme.tertiary }
        Text {
            id: line
            Layout.fillWidth: true
            text: banner.text
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.theme.colorScheme.onSurface
        }
        Item {
            id: actionSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
