import QtQuick
import QtQuick.Controls
import Wendrake

// One choice out of a list that has a default value, given back by Reset.
AppDialog {
    id: dialog
    objectName: "settingRadioDialog"

    property var labels: []
    property int selectedIndex: -1

    topPadding: 16
    leftPadding: 8
    rightPadding: 8
    onOpened: choices.focusSelected()

    contentItem: ChoiceList {
        id: choices
        labels: dialog.labels
        selectedIndex: dialog.selectedIndex
        primary: dialog.primary
        onChosen: index => dialog.route.pop({ action: "choose", index: index })
    }

    buttons: [
        DialogButton {
            objectName: "settingRadioReset"
            text: L10n.tr.text("common.reset")
            onClicked: dialog.route.pop({ action: "reset" })
        },
        DialogButton {
            objectName: "settingRadioCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.dismiss()
        }
    ]
}
