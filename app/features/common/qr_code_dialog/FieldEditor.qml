import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// One field edited in place: the label above it, the check's message under it, cancel and save at
// its end, and an optional action under it.
ColumnLayout {
    id: editor

    property string label
    property string initialText
    // The message for a text that cannot be saved, or the empty text.
    property var validate: text => ""
    property bool password: false
    property bool digitsOnly: false
    property string extraLabel: ""
    readonly property string error: validate(field.text)
    readonly property bool dark: Material.theme === Material.Dark
    readonly property color primary: dark ? "#B9C3FF" : "#293CA0"
    readonly property color errorColor: Material.color(Material.Red)

    signal saved(string text)
    signal cancelled()
    signal extra()

    function save() {
        if (error.length === 0)
            saved(field.text)
    }

    spacing: 4
    Component.onCompleted: field.forceActiveFocus()

    ProxySecretText {
        id: secretStyle
        visible: false
    }

    Label {
        text: editor.label
        font.pixelSize: 12
        color: editor.error.length > 0 ? editor.errorColor : editor.primary
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        TextField {
            id: field
            objectName: editor.password ? "passwordField" : "portField"
            Layout.fillWidth: true
            text: editor.initialText
            focus: true
            selectByMouse: true
            horizontalAlignment: TextInput.AlignLeft
            LayoutMirroring.enabled: false
            inputMethodHints: editor.password ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhPreferLatin
                                              : Qt.ImhDigitsOnly
            validator: editor.digitsOnly ? digits : null
            font: editor.password ? secretStyle.styleOf(Qt.font({ pixelSize: 16 })) : Qt.font({ pixelSize: 16 })
            leftPadding: 12
            rightPadding: 12
            topPadding: 8
            bottomPadding: 8
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: 2
                border.color: editor.error.length > 0 ? editor.errorColor : editor.primary
            }
            Keys.onReturnPressed: editor.save()
            Keys.onEnterPressed: editor.save()
            RegularExpressionValidator {
                id: digits
                regularExpression: /[0-9]*/
            }
        }
        ToolButton {
            objectName: editor.password ? "passwordCancel" : "portCancel"
            padding: 0
            implicitWidth: 40
            implicitHeight: 40
            ToolTip.visible: hovered
            ToolTip.text: DialogSupport.toolkitCancel()
            contentItem: Item {
                Glyph {
                    anchors.centerIn: parent
                    name: "close"
                    size: 20
                    color: editor.Material.foreground
                }
            }
            onClicked: editor.cancelled()
        }
        AbstractButton {
            id: saveButton
            objectName: editor.password ? "passwordSave" : "portSave"
            implicitWidth: 40
            implicitHeight: 40
            enabled: editor.error.length === 0
            ToolTip.visible: hovered
            ToolTip.text: DialogSupport.toolkitSave()
            background: Rectangle {
                radius: 20
                color: saveButton.enabled ? editor.primary : (editor.dark ? "#3A3B45" : "#E3E1EC")
                opacity: saveButton.pressed ? 0.8 : 1
            }
            contentItem: Item {
                Glyph {
                    anchors.centerIn: parent
                    name: "check"
                    size: 20
                    color: saveButton.enabled ? (editor.dark ? "#161B2C" : "white") : editor.Material.hintTextColor
                }
            }
            onClicked: editor.save()
        }
    }
    Label {
        objectName: editor.password ? "passwordError" : "portError"
        Layout.fillWidth: true
        visible: editor.error.length > 0
        text: editor.error
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: editor.errorColor
    }
    Button {
        objectName: "removePassword"
        Layout.alignment: Qt.AlignRight
        visible: editor.extraLabel.length > 0
        flat: true
        font.capitalization: Font.MixedCase
        Material.foreground: editor.errorColor
        text: editor.extraLabel
        contentItem: RowLayout {
            spacing: 6
            Glyph {
                name: "lockOpen"
                size: 18
                color: editor.errorColor
            }
            Label {
                text: editor.extraLabel
                font.weight: Font.Medium
                color: editor.errorColor
            }
        }
        onClicked: editor.extra()
    }
}
