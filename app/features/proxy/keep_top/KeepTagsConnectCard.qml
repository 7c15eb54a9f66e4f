import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// Shown while not connected: why there is no ping, and the way to connect.
Rectangle {
    id: card
    property bool connecting: false
    signal connectRequested()

    implicitHeight: 64
    radius: 12
    color: Theme.theme.colorScheme.surfaceContainerHigh
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12
        Rectangle {
            width: 36; height: 36; radius: 18
            color: Theme.theme.colorScheme.errorContainer
            KeepTagsGlyph {
                anchors.centerIn: parent
                name: "cloudOff"; size: 20; color: Theme.theme.colorScheme.onErrorContainer
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "offlineTitle"
                text: L10n.tr.text("dialogs.keepTags.offlineTitle")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.theme.colorScheme.onSurface
            }
            Text {
                width: parent.width
                text: L10n.tr.text("dialogs.keepTags.offline")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
        }
        Row {
            visible: card.connecting
            spacing: 8
            BusyIndicator { width: 20; height: 20; running: card.connecting; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "connectingText"
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.tr.text("connection.connecting")
                font.pixelSize: 13
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
        }
        Button {
            id: connect
            objectName: "keepTagsConnect"
            visible: !card.connecting
            highlighted: true
            font.capitalization: Font.MixedCase
            text: L10n.tr.text("connection.connect")
            onClicked: card.connectRequested()
            contentItem: Row {
                spacing: 6
                KeepTagsGlyph { anchors.verticalCenter: parent.verticalCenter; name: "power"; size: 16; color: Theme.theme.colorScheme.onPrimary }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: connect.text
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.theme.colorScheme.onPrimary
                }
            }
            background: Rectangle { implicitHeight: 36; radius: 18; color: Theme.theme.colorScheme.primary }
        }
    }
}
