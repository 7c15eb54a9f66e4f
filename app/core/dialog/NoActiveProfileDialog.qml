import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// What to do when connecting without a profile: the help chat, or OK.
AppDialog {
    id: dialog
    objectName: "noActiveProfileDialog"

    title: L10n.tr.text("dialogs.noActiveProfile.title")

    contentItem: Flickable {
        implicitWidth: body.implicitWidth
        implicitHeight: body.implicitHeight
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Label {
            id: body
            objectName: "noActiveProfileMessage"
            width: parent.width
            text: L10n.tr.text("dialogs.noActiveProfile.msg")
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: dialog.Material.secondaryTextColor
        }
    }

    buttons: [
        DialogButton {
            objectName: "noActiveProfileHelp"
            text: L10n.tr.text("dialogs.noActiveProfile.helpBtn.label")
            // The dialog stays open.
            onClicked: DialogSupport.openNoActiveProfileHelp()
        },
        DialogButton {
            objectName: "noActiveProfileOk"
            text: L10n.tr.text("common.ok")
            onClicked: dialog.route.pop(true)
        }
    ]
}
