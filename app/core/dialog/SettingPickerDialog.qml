import QtQuick
import QtQuick.Controls
import Wendrake

// One choice out of a list, with an optional picture per row.
AppDialog {
    id: dialog
    objectName: "settingPickerDialog"

    property var labels: []
    property var pictures: []
    property var flags: []
    property int selectedIndex: -1

    topPadding: 16
    leftPadding: 8
    rightPadding: 8
    onOpened: choices.focusSelected()

    contentItem: ChoiceList {
        id: choices
        labels: dialog.labels
        pictures: dialog.pictures
        flags: dialog.flags
        selectedIndex: dialog.selectedIndex
        primary: dialog.primary
        onChosen: index => dialog.route.pop({ action: "choose", index: index })
    }

    buttons: [
        DialogButton {
            objectName: "settingPickerReset"
            text: L10n.tr.text("common.reset")
            onClicked: dialog.route.pop({ action: "reset" })
        },
        DialogButton {
            objectName: "settingPickerCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.dismiss()
        }
    ]
}
