import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// A free text: one field labelled with the setting's name, checked when OK is pressed.
AppDialog {
    id: dialog
    objectName: "settingTextDialog"

    required property string label
    property string value: ""
    property string error: ""

    function accept() {
        error = route.validate(field.text)
        if (error.length === 0)
            route.pop(field.text)
    }

    onOpened: field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 4
        Label {
            text: dialog.label
            font.pixelSize: 12
            color: field.activeFocus ? dialog.primary : dialog.Material.hintTextColor
        }
        TextField {
            id: field
            objectName: "settingTextField"
            Layout.fillWidth: true
            text: dialog.value
            focus: true
            Material.accent: dialog.error.length > 0 ? dialog.Material.color(Material.Red) : dialog.primary
        }
        Label {
            objectName: "settingTextError"
            Layout.fillWidth: true
            visible: dialog.error.length > 0
            text: dialog.error
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: dialog.Material.color(Material.Red)
        }
    }

    buttons: [
        DialogButton {
            objectName: "settingTextCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.dismiss()
        },
        DialogButton {
            objectName: "settingTextOk"
            text: L10n.tr.text("common.ok")
            onClicked: dialog.accept()
        }
    ]
}
