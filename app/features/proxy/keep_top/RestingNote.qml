import QtQuick
import QtQuick.Controls
import Wendrake

// "<n> proxies are taking a nap", why, and Test again (or the re-test's progress).
Rectangle {
    id: note
    property int sleeping: 0
    property int waiting: 0
    property bool active: true
    signal retest()
    readonly property color tint: Theme.theme.colorScheme.tertiary

    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)

    Row {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        ProxyGlyph { name: "moon"; size: 20; color: note.tint }
        Column {
            id: column
            width: parent.width - 32
            spacing: 6
            Text {
                width: parent.width
                text: L10n.tr.text("pages.proxies.keepTop.restingTitle", {n: note.sleeping})
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.theme.colorScheme.onSurface
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: L10n.tr.text("pages.proxies.keepTop.restingWhy")
                font.pixelSize: 12
                color: Theme.theme.colorScheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            AbstractButton {
                id: button
                objectName: "restingRetest"
                enabled: note.waiting < 1 && note.active
                implicitHeight: 32
                implicitWidth: label.implicitWidth + 40
                onClicked: note.retest()
                background: Rectangle {
                    radius: 16
                    color: Qt.rgba(note.tint.r, note.tint.g, note.tint.b, button.enabled ? 0.16 : 0.08)
                }
                contentItem: Row {
                    spacing: 6
                    leftPadding: 12
                    ProxyGlyph {
                        visible: note.waiting < 1
                        anchors.verticalCenter: parent.verticalCenter
                        name: "refresh"; size: 16; color: note.tint
                    }
                    BusyIndicator {
                        visible: note.waiting >= 1
                        running: visible && AmbientGates.appSeen
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16; height: 16
                    }
                    Text {
                        id: label
                        objectName: "restingRetestText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: note.waiting < 1 ? L10n.tr.text("pages.proxies.keepTop.retest")
                                               : L10n.tr.text("pages.proxies.keepTop.retesting", {n: note.waiting})
                        color: note.tint
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
