import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The add sheet's panel on a television: the page's QR code and how to send a link from a phone.
Rectangle {
    id: panel
    objectName: "phoneImportPanel"

    property QtObject container: null
    readonly property real textScale: 1

    implicitHeight: phone.heightOf(textScale)
    radius: 16
    color: Theme.theme.colorScheme.surfaceContainerHigh

    PhoneImportPanelModel {
        id: phone
        objectName: "phoneImportPanelModel"
        container: panel.container
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 20

        Rectangle {
            objectName: "phoneCodeSquare"
            Layout.preferredWidth: 172
            Layout.preferredHeight: 172
            Layout.alignment: Qt.AlignVCenter
            radius: 12
            color: "white"
            BusyIndicator {
                anchors.centerIn: parent
                visible: phone.status === "starting"
                running: visible
            }
            LineGlyph {
                anchors.centerIn: parent
                visible: phone.status === "error" || phone.status === "locked"
                name: phone.status === "locked" ? "lock" : "wifiOff"
                size: 56
                color: Theme.theme.colorScheme.error
            }
            QrCode {
                objectName: "phoneQrCode"
                anchors.fill: parent
                visible: phone.status === "running"
                data: phone.url
                finderColor: Theme.theme.colorScheme.primary
                moduleColor: "#1B1B1F"
                badgeColor: Theme.theme.colorScheme.primary
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            RowLayout {
                spacing: 8
                LineGlyph {
                    name: "phone"
                    size: 22
                    color: Theme.theme.colorScheme.primary
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.tr.text("pages.profiles.fromPhone.title")
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    color: Theme.theme.colorScheme.onSurface
                }
            }
            Label {
                objectName: "phonePanelMessage"
                Layout.fillWidth: true
                visible: phone.message.length > 0
                text: phone.message
                wrapMode: Text.Wrap
                color: Theme.theme.colorScheme.error
            }
            Label {
                objectName: "phonePanelScan"
                Layout.fillWidth: true
                visible: phone.message.length === 0
                text: L10n.tr.text("pages.profiles.fromPhone.scan")
                wrapMode: Text.Wrap
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
            RowLayout {
                visible: phone.message.length === 0
                spacing: 6
                LineGlyph {
                    Layout.alignment: Qt.AlignTop
                    name: "wifi"
                    size: 18
                    color: Theme.theme.colorScheme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.tr.text("pages.profiles.fromPhone.sameNetwork")
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
            TextEdit {
                objectName: "phonePanelAddress"
                Layout.fillWidth: true
                visible: phone.status === "running"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: phone.address
                font.family: "monospace"
                font.pixelSize: 12
                clip: true
                horizontalAlignment: TextEdit.AlignLeft
                LayoutMirroring.enabled: false
                color: Theme.theme.colorScheme.onSurface
            }
            Item { Layout.fillHeight: true }
        }
    }
}
