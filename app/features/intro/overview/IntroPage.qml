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
            highlighted: true
            enabled: !model.starting
            text: L10n.tr.text("common.start")
            Material.background: Theme.theme.colorScheme.primary
            Material.foreground: Theme.theme.colorScheme.onPrimary
            onClicked: model.start()
            Component.onCompleted: forceActiveFocus()
        }
    }
}
