import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendrake

// A set of protocols; the working selection lives in `selection` while the dialog is open.
AppDialog {
    id: dialog
    objectName: "settingCheckboxDialog"

    property var names: []
    property var labels: []
    required property QtObject selection

    topPadding: 16
    leftPadding: 8
    rightPadding: 8

    contentItem: Flickable {
        implicitWidth: column.implicitWidth
        implicitHeight: Math.min(column.implicitHeight, 300)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            width: parent.width
            Repeater {
                model: dialog.names
                delegate: CheckDelegate {
                    required property int index
                    required property string modelData
                    objectName: "protocol_" + modelData
                    width: column.width
                    text: dialog.labels[index] || modelData
                    checkable: false
                    focusPolicy: Qt.StrongFocus
                    checked: dialog.selection ? dialog.selection.names.includes(modelData) : false
                    Material.accent: dialog.primary
                    onClicked: if (dialog.selection) dialog.selection.toggle(modelData)
                }
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "settingCheckboxCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.dismiss()
        },
        DialogButton {
            objectName: "settingCheckboxDone"
            text: L10n.tr.text("common.done")
            onClicked: dialog.route.pop({ action: "done" })
        }
    ]
}
