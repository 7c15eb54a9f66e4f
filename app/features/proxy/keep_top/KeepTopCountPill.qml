import QtQuick
import Wendrake

// The chosen number, bold in the accent colour, then " / " and the total, on a soft accent pill.
Rectangle {
    id: pill
    property int count: 0
    property int total: 0

    implicitWidth: figures.implicitWidth + 20
    implicitHeight: 28
    radius: 14
    color: Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                   Theme.theme.colorScheme.primary.b, 0.16)
    LayoutMirroring.enabled: false
    Row {
        id: figures
        anchors.centerIn: parent
        Text {
            objectName: "countPillChosen"
            text: pill.count
            font.pixelSize: 13
            font.weight: Font.Bold
            color: Theme.theme.colorScheme.primary
        }
        Text {
            objectName: "countPillTotal"
            text: " / " + pill.total
            font.pixelSize: 13
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
    }
}
