import QtQuick
import QtQuick.Controls
import Wendrake

// The bar below the grid: how many are chosen, and the chosen ones the filters hide, each
// removable; or a line saying where they are.
Rectangle {
    id: tray
    required property KeepTagsModel model
    readonly property bool any: model.chosenCount > 0
    readonly property color accent: Theme.theme.colorScheme.primary

    implicitHeight: 50
    radius: 14
    color: Qt.tint(Theme.theme.colorScheme.surface, Qt.rgba(accent.r, accent.g, accent.b, any ? 0.10 : 0.04))
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, any ? 0.22 : 0.08)
    Behavior on color { ColorAnimation { duration: 200 } }

    Row {
        id: lead
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        KeepTagsGlyph {
            anchors.verticalCenter: parent.verticalCenter
            name: tray.any ? "checkCircle" : "circle"
            size: 20
            color: tray.any ? tray.accent : Theme.theme.colorScheme.onSurfaceVariant
        }
        Text {
            objectName: "trayCount"
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr.text("dialogs.keepTags.statusChosen") + " · " + tray.model.chosenCount
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.theme.colorScheme.onSurface
        }
    }

    Text {
        objectName: "trayLine"
        visible: tray.model.trayLine !== "notShown"
        anchors.left: lead.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.tr.text("dialogs.keepTags." + tray.model.trayLine)
        elide: Text.ElideRight
        font.pixelSize: 13
        color: Theme.theme.colorScheme.onSurfaceVariant
    }

    ListView {
        id: strip
        objectName: "trayStrip"
        visible: tray.model.trayLine === "notShown"
        anchors.left: lead.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 34
        orientation: ListView.Horizontal
        spacing: 6
        clip: true
        model: tray.model.tray
        header: Text {
            height: 34
            rightPadding: 6
            verticalAlignment: Text.AlignVCenter
            text: L10n.tr.text("dialogs.keepTags.notShown")
            font.pixelSize: 13
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
        delegate: Rectangle {
            required property string tag
            required property string trayName
            required property int trayDelay
            required property bool paused
            objectName: "trayChip_" + tag
            height: 30
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: chipRow.implicitWidth + 16
            radius: 8
            opacity: paused ? 0.6 : 1
            color: Theme.theme.colorScheme.surfaceContainerHigh
            border.width: 1
            border.color: Theme.theme.colorScheme.outlineVariant
            Row {
                id: chipRow
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 200)
                    text: trayName
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    font.family: Theme.theme.fontFamily
                    font.pixelSize: 13
                    color: Theme.theme.colorScheme.onSurface
                }
                Text {
                    visible: trayDelay > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: trayDelay + " ms"
                    font.pixelSize: 12
                    color: tray.model.pingColor(trayDelay, Theme.theme.dark)
                }
                AbstractButton {
                    objectName: "trayRemove_" + tag
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18; height: 18
                    onClicked: tray.model.toggle(tag)
                    contentItem: KeepTagsGlyph { name: "close"; size: 16; color: Theme.theme.colorScheme.onSurfaceVariant }
                    background: Item {}
                }
            }
        }
    }
}
