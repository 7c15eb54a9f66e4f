import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// How other devices on the same network use this computer's proxy: the LAN address and sharing
// port as a QR code and as tiles, dimmed with a button over it while sharing is off. Shown inside
// ProxyDialog, which draws the frame.
Item {
    id: view
    objectName: "lanSharingView"

    property QtObject container: null

    readonly property QtObject model: lan
    readonly property string fullLink: lan.fullLink
    readonly property string telegramLink: lan.telegramLink
    readonly property bool showCopyLink: lan.sharing
    readonly property bool dark: Material.theme === Material.Dark

    function copy(text) { return lan.copy(text) }

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    LanSharingModel {
        id: lan
        objectName: "lanSharingModel"
        container: view.container
    }

    ColumnLayout {
        id: content
        objectName: "lanSharingContent"
        width: parent.width
        spacing: 0
        opacity: lan.sharing ? 1 : 0.25
        enabled: lan.sharing

        QrCode {
            objectName: "lanQrCode"
            visible: lan.host.length > 0
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 208
            implicitHeight: 208
            data: lan.qrPayload
            finderColor: Theme.theme.dark ? Qt.darker(Theme.theme.colorScheme.primary, 2.2) : Theme.theme.colorScheme.primary
            moduleColor: "#1B1B1F"
            badgeColor: Theme.theme.colorScheme.primary
        }

        // No address (yet): progress while searching, else the no-network note.
        Rectangle {
            objectName: "qrPlaceholder"
            visible: lan.host.length === 0
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 208
            implicitHeight: 208
            radius: 16
            color: view.dark ? "#3A3B45" : "#E3E1EC"
            BusyIndicator {
                objectName: "lanSearching"
                anchors.centerIn: parent
                visible: lan.searching
                running: visible
            }
            ColumnLayout {
                objectName: "noLocalNetwork"
                visible: !lan.searching
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                Item { Layout.fillHeight: true }
                LineGlyph {
                    Layout.alignment: Qt.AlignHCenter
                    name: "wifiOff"
                    size: 44
                    color: view.Material.hintTextColor
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr.text("dialogs.qrCode.noLocalNetwork")
                    color: view.Material.foreground
                }
                Item { Layout.fillHeight: true }
            }
        }

        Item { Layout.preferredHeight: 10 }
        Label {
            objectName: "lanLine"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr.text("dialogs.qrCode.lanLine")
            font.pixelSize: 12
            color: view.Material.hintTextColor
        }

        ProxyFields {
            Layout.fillWidth: true
            model: lan
            hostLabel: L10n.tr.text("dialogs.qrCode.ip")
            host: lan.addressText
            hostKnown: !lan.searching
        }
    }

    DialogFilledButton {
        objectName: "turnOnSharing"
        visible: !lan.sharing
        anchors.centerIn: content
        text: L10n.tr.text("dialogs.localProxy.turnOnSharing")
        contentItem: RowLayout {
            spacing: 8
            LineGlyph {
                name: "power"
                size: 18
                color: view.dark ? "#161B2C" : "#FFFFFF"
            }
            Label {
                text: L10n.tr.text("dialogs.localProxy.turnOnSharing")
                font.weight: Font.Medium
                color: view.dark ? "#161B2C" : "#FFFFFF"
            }
        }
        onClicked: lan.turnOn()
    }
}
