import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Asked when the window is closed while the closing action is "ask": hide into the tray or exit,
// and whether to remember the choice. Dismissing it leaves the window as it is.
AppDialog {
    id: dialog
    objectName: "windowClosingDialog"

    required property QtObject container
    property bool remember: false

    title: L10n.tr.text("dialogs.windowClosing.alertMessage")

    WindowClosingModel {
        id: closing
        container: dialog.container
        onCloseDialog: dialog.route.pop(false)
    }

    contentItem: ItemDelegate {
        id: rememberRow
        objectName: "windowClosingRemember"
        leftPadding: 0
        topPadding: 4
        bottomPadding: 4
        onClicked: dialog.remember = !dialog.remember
        contentItem: RowLayout {
            spacing: 8
            CheckBox {
                objectName: "windowClosingRememberBox"
                checked: dialog.remember
                onToggled: dialog.remember = checked
                padding: 0
            }
            Label {
                Layout.fillWidth: true
                text: L10n.tr.text("dialogs.windowClosing.remember")
                font.pixelSize: 16
                wrapMode: Text.Wrap
                color: dialog.Material.foreground
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "windowClosingClose"
            text: L10n.tr.text("common.close")
            onClicked: closing.close(dialog.remember)
        },
        DialogFilledButton {
            objectName: "windowClosingHide"
            text: L10n.tr.text("common.hide")
            onClicked: closing.hide(dialog.remember)
        }
    ]
}
