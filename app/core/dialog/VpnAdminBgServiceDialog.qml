import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Shown while the connection waits for the system's administrator prompt. Only Back, or the end of
// the awaited work, removes it.
AppDialog {
    id: dialog
    objectName: "vpnAdminBgServiceDialog"

    readonly property color cardColor: dark ? "#414659" : "#DEE1F9"
    readonly property color cardForeground: dark ? "#DEE1F9" : "#161B2C"

    dismissible: false
    title: L10n.tr.text("dialogs.adminBgService.vpnNeedsAdmin.waitingTitle")
    icon: Component {
        AdminSymbol {
            color: dialog.primary
        }
    }

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: L10n.tr.text("dialogs.adminBgService.vpnNeedsAdmin.waitingMsg")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: dialog.Material.secondaryTextColor
        }
        Rectangle {
            objectName: "vpnWaitingCard"
            Layout.fillWidth: true
            implicitHeight: cardRow.implicitHeight + 32
            radius: 12
            color: dialog.cardColor
            RowLayout {
                id: cardRow
                anchors.fill: parent
                anchors.margins: 16
                spacing: 16
                WindowSymbol {
                    color: dialog.cardForeground
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: L10n.tr.text("dialogs.adminBgService.vpnNeedsAdmin.waitingWhere")
                        wrapMode: Text.Wrap
                        color: dialog.cardForeground
                        opacity: 0.8
                    }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.tr.text("dialogs.adminBgService.vpnNeedsAdmin.waitingWindows")
                        wrapMode: Text.Wrap
                        font.weight: Font.DemiBold
                        color: dialog.cardForeground
                    }
                }
            }
        }
        WaitingBar {
            Layout.fillWidth: true
            color: dialog.primary
        }
    }

    buttons: [
        DialogButton {
            objectName: "vpnWaitingBack"
            text: L10n.tr.text("dialogs.adminBgService.vpnNeedsAdmin.back")
            onClicked: dialog.route.pop("cancel")
        }
    ]
}
