import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// Frame around a page: the page keeps the whole area, the toast floats above its bottom.
Item {
    id: host
    objectName: "toastHost"

    required property InAppNotificationController controller
    // The mobile width class lifts the toast above the bottom navigation.
    property bool mobileLayout: false
    // Bottom system inset or on-screen keyboard, whichever is larger.
    property real bottomInset: Math.max(0, Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0)
    default property alias content: page.data

    readonly property var kindColors: ["#47AFFF", "#FF3A30", "#32BC32"]
    readonly property var kindGlyphs: ["i", "!", "\u2713"]

    Component.onCompleted: controller.hostAttached = true
    Component.onDestruction: controller.hostAttached = false

    Item {
        id: page
        anchors.fill: parent
    }

    Rectangle {
        id: toast
        objectName: "toast"
        visible: host.controller.showing
        readonly property real sideMargin: Math.max(16, (host.width - 480) / 2)
        x: sideMargin
        width: host.width - 2 * sideMargin
        height: Math.max(36, row.implicitHeight) + 4
        y: host.height - host.bottomInset - (host.mobileLayout ? 92 : 16) - height
        radius: 12
        color: "#323232"

        HoverHandler {
            id: hover
            onHoveredChanged: host.controller.pointerInside = hovered
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: host.controller.hasAction ? 4 : 8
            anchors.topMargin: 2
            anchors.bottomMargin: 2
            spacing: 0

            Rectangle {
                objectName: "toastIcon"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                radius: 12
                color: host.kindColors[host.controller.kind]
                Text {
                    anchors.centerIn: parent
                    text: host.kindGlyphs[host.controller.kind]
                    color: "white"
                    font.pixelSize: 15
                    font.bold: true
                }
            }
            Item { Layout.preferredWidth: 10 }
            Label {
                id: messageLabel
                objectName: "toastMessage"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                text: host.controller.message
                color: "white"
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
            }
            Button {
                objectName: "toastAction"
                visible: host.controller.hasAction
                flat: true
                text: host.controller.actionLabel
                palette.buttonText: "#9CCFFF"
                onClicked: host.controller.triggerAction()
            }
            ToolButton {
                objectName: "toastClose"
                visible: !host.controller.hasAction
                // Hidden but keeps its place, so the text does not move.
                opacity: hover.hovered ? 1 : 0
                enabled: hover.hovered
                icon.width: 18
                icon.height: 18
                text: "\u2715"
                font.pixelSize: 18
                palette.buttonText: "white"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Close")
                onClicked: host.controller.close()
            }
        }
    }
}
