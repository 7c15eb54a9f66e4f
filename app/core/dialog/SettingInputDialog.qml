import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// A value entered as text, with completion from the possible values when there are some.
AppDialog {
    id: dialog
    objectName: "settingInputDialog"

    property string initialText: ""
    property bool digitsOnly: false
    property bool completion: false
    property var possibleValues: []
    property string optionalActionLabel: ""
    property bool hasReset: false
    property string error: ""
    readonly property var suggestions: completion ? DialogSupport.inputSuggestions(field.text, possibleValues) : []

    function pick(text) {
        field.text = text
        field.deselect()
    }

    function accept() {
        error = route.validate(field.text)
        if (error.length === 0)
            route.pop({ action: "ok", text: field.text })
    }

    onOpened: field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 4
        Label {
            text: dialog.title
            visible: !dialog.completion
            font.pixelSize: 12
            color: dialog.Material.hintTextColor
        }
        TextField {
            id: field
            objectName: "settingInputField"
            Layout.fillWidth: true
            text: dialog.initialText
            focus: true
            selectByMouse: true
            validator: dialog.digitsOnly ? digits : null
            // The completion field is written left to right; the plain one follows its text.
            horizontalAlignment: dialog.completion ? Text.AlignLeft : undefined
            Material.accent: dialog.error.length > 0 ? dialog.Material.color(Material.Red) : dialog.primary
            onTextEdited: dialog.error = ""
            Keys.onPressed: event => {
                if (!dialog.completion)
                    return
                if ([Qt.Key_Return, Qt.Key_Enter, Qt.Key_Select, Qt.Key_Tab].includes(event.key)) {
                    okButton.forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                }
            }
            RegularExpressionValidator {
                id: digits
                regularExpression: /[0-9]*/
            }
        }
        ListView {
            id: offers
            objectName: "settingInputSuggestions"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 200)
            visible: dialog.completion && field.activeFocus && count > 0
            clip: true
            model: dialog.suggestions
            delegate: ItemDelegate {
                objectName: "suggestion_" + index
                required property string modelData
                required property int index
                width: ListView.view.width
                height: 32
                focusPolicy: Qt.NoFocus
                contentItem: Label {
                    text: modelData
                    font.pixelSize: 12
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    LayoutMirroring.enabled: false
                }
                // The offers are built again from the new text; this row goes with them.
                onClicked: dialog.pick(modelData)
            }
        }
        Label {
            objectName: "settingInputError"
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
            objectName: "settingInputOptional"
            visible: dialog.optionalActionLabel.length > 0
            text: dialog.optionalActionLabel.toUpperCase()
            onClicked: dialog.route.pop({ action: "optional", text: field.text })
        },
        DialogButton {
            objectName: "settingInputReset"
            visible: dialog.hasReset
            text: L10n.tr.text("common.reset")
            onClicked: dialog.route.pop({ action: "reset" })
        },
        DialogButton {
            objectName: "settingInputCancel"
            text: DialogSupport.toolkitCancel().toUpperCase()
            onClicked: dialog.route.dismiss()
        },
        DialogButton {
            id: okButton
            objectName: "settingInputOk"
            text: DialogSupport.toolkitOk().toUpperCase()
            onClicked: dialog.accept()
            Keys.onReturnPressed: dialog.accept()
            Keys.onEnterPressed: dialog.accept()
        }
    ]
}
