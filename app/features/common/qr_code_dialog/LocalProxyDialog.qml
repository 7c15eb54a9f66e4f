import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// How other applications of this computer use the local proxy: the steps, the address and port,
// the optional password, edited in place. Shown inside ProxyDialog, which draws the frame.
ColumnLayout {
    id: view
    objectName: "localProxyView"

    // The provider container whose options the view reads and writes.
    property QtObject container: null
    property bool offerDontShowAgain: false

    readonly property QtObject model: proxy
    readonly property string fullLink: proxy.fullLink
    readonly property string telegramLink: proxy.telegramLink
    readonly property bool showCopyLink: true
    readonly property bool dark: Material.theme === Material.Dark
    readonly property color primary: dark ? "#B9C3FF" : "#293CA0"

    function copy(text) { return proxy.copy(text) }

    spacing: 12

    LocalProxyModel {
        id: proxy
        objectName: "localProxyModel"
        container: view.container
    }

    ColumnLayout {
        objectName: "localProxySteps"
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: proxy.steps
            delegate: RowLayout {
                required property string modelData
                required property int index
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    implicitWidth: 22
                    implicitHeight: 22
                    radius: 11
                    color: Qt.rgba(view.primary.r, view.primary.g, view.primary.b, 0.14)
                    Label {
                        anchors.centerIn: parent
                        text: index + 1
                        font.bold: true
                        font.pixelSize: 12
                        color: view.primary
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData
                    wrapMode: Text.Wrap
                    color: view.Material.foreground
                }
            }
        }
    }

    ProxyFields {
        Layout.fillWidth: true
        model: proxy
        hostLabel: L10n.tr.text("dialogs.localProxy.server")
        host: "127.0.0.1"
        removable: true
    }

    RowLayout {
        objectName: "localProxyDontShowAgain"
        visible: view.offerDontShowAgain
        Layout.alignment: Qt.AlignLeft
        spacing: 8
        CheckBox {
            objectName: "dontShowAgainBox"
            padding: 0
            checked: proxy.dontShowAgain
            // The option decides the mark, not the click.
            nextCheckState: () => checkState
            onClicked: proxy.toggleDontShowAgain()
        }
        Label {
            text: L10n.tr.text("dialogs.localProxy.dontShowAgain")
            color: view.Material.foreground
            TapHandler {
                onTapped: proxy.toggleDontShowAgain()
            }
        }
    }
}
