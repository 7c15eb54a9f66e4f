import QtQuick
import QtQuick.Controls
import Wendrake

// What closing the window does: ask, hide or exit. Choosing a row closes the dialog with it.
AppDialog {
    id: dialog
    objectName: "actionsAtClosingDialog"

    property var labels: []
    property int selectedIndex: -1

    title: L10n.tr.text("pages.settings.general.actionAtClosing")
    topPadding: 16
    leftPadding: 8
    rightPadding: 8
    bottomPadding: 16
    onOpened: choices.focusSelected()

    contentItem: ChoiceList {
        id: choices
        objectName: "actionsAtClosingChoices"
        labels: dialog.labels
        selectedIndex: dialog.selectedIndex
        primary: dialog.primary
        onChosen: index => dialog.route.pop({ action: "choose", index: index })
    }
}
