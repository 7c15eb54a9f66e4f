import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The first-run page: the greeting and Start, which completes the introduction.
Page {
    id: page
    objectName: "page_intro"
    property var routeInfo: ({})
    property QtObject container: null

    IntroPageModel {
        id: model
        container: page.container
    }

    background: Rectangle { color: Theme.theme.scaffoldBackground }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 24

        Label {
            objectName: "introTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr.text("common.appTitle")
            font.pixelSize: Theme.theme.titleSize * 1.6
            font.weight: Font.Medium
            color: Theme.theme.colorScheme.primary
        }
        Label {
            objectName: "introBanner"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.text("intro.banner")
            font.pixelSize: Theme.theme.titleSize
            color: Theme.theme.colorScheme.onSurface
        }
        Button {
            objectName: "introStart"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 240
            enabled: !model.starting
            text: L10n.tr.text("common.start")
            // Drawn here: the style's raised button needs shader effects the software renderer lacks.
            contentItem: Label {
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.theme.bodySize
                font.weight: Font.Medium
                color: Theme.theme.colorScheme.onPrimary
            }
            background: Rectangle {
                implicitHeight: 44
                radius: height / 2
                color: Theme.theme.colorScheme.primary
                opacity: parent.enabled ? (parent.down ? 0.85 : 1) : 0.5
                border.width: parent.visualFocus ? 2 : 0
                border.color: Theme.theme.colorScheme.onSurface
            }
            onClicked: model.start()
            Component.onCompleted: forceActiveFocus()
        }
    }
}
