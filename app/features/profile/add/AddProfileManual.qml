import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The manual form: a name, a subscription address and how often it updates itself. The fields
// are checked on submit only; each error stays until the next submit.
ColumnLayout {
    id: form
    objectName: "addProfileManual"

    property QtObject container: null
    property string nameError: ""
    property string urlError: ""

    spacing: 8

    AddProfileManualModel {
        id: manual
        container: form.container
    }

    function submit() {
        nameError = manual.nameError(nameField.text)
        urlError = manual.urlError(urlField.text)
        if (nameError.length > 0 || urlError.length > 0)
            return
        manual.submit(nameField.text, urlField.text, autoUpdateOff.checked, slider.value)
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 16
        Layout.leftMargin: 24
        Layout.rightMargin: 12
        Label {
            Layout.fillWidth: true
            text: L10n.tr.text("common.manually")
            font.pixelSize: Theme.theme.titleSize + 6
            color: Theme.theme.colorScheme.onSurface
        }
        ToolButton {
            objectName: "addProfileManualClose"
            Accessible.name: DialogSupport.toolkitClose()
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                ProfileGlyph {
                    anchors.centerIn: parent
                    name: "close"
                    color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
            onClicked: manual.close()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 2
        TextField {
            id: nameField
            objectName: "addProfileManualName"
            Layout.fillWidth: true
            placeholderText: L10n.tr.text("common.name")
            Accessible.name: L10n.tr.text("common.name")
            Accessible.description: L10n.tr.text("pages.profileDetails.form.nameHint")
            inputMethodHints: Qt.ImhNoPredictiveText
            horizontalAlignment: manual.rightToLeft(text) ? TextInput.AlignRight : TextInput.AlignLeft
            ToolTip.text: L10n.tr.text("pages.profileDetails.form.nameHint")
            KeyNavigation.tab: urlField
            onAccepted: urlField.forceActiveFocus()
        }
        Label {
            objectName: "addProfileManualNameError"
            visible: form.nameError.length > 0
            text: form.nameError
            color: Theme.theme.colorScheme.error
            font.pixelSize: Theme.theme.labelSize
        }
        TextField {
            id: urlField
            objectName: "addProfileManualUrl"
            Layout.fillWidth: true
            placeholderText: L10n.tr.text("common.url")
            Accessible.name: L10n.tr.text("common.url")
            Accessible.description: L10n.tr.text("pages.profileDetails.form.urlHint")
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
            horizontalAlignment: manual.rightToLeft(text) ? TextInput.AlignRight : TextInput.AlignLeft
            onAccepted: autoUpdateOff.forceActiveFocus()
        }
        Label {
            objectName: "addProfileManualUrlError"
            visible: form.urlError.length > 0
            text: form.urlError
            color: Theme.theme.colorScheme.error
            font.pixelSize: Theme.theme.labelSize
        }
    }

    SwitchDelegate {
        id: autoUpdateOff
        objectName: "addProfileManualAutoUpdateOff"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        text: L10n.tr.text("pages.profileDetails.form.disableAutoUpdate")
    }

    // The interval, hidden (but kept and sent) while automatic updates are off.
    Item {
        Layout.fillWidth: true
        clip: true
        implicitHeight: autoUpdateOff.checked ? 0 : intervalColumn.implicitHeight
        Behavior on implicitHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        ColumnLayout {
            id: intervalColumn
            width: parent.width
            spacing: 4
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: 1
                color: Theme.theme.colorScheme.outlineVariant
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Label {
                    Layout.fillWidth: true
                    text: L10n.tr.text("pages.profileDetails.form.autoUpdateInterval")
                    color: Theme.theme.colorScheme.onSurface
                    font.pixelSize: Theme.theme.bodySize
                }
                Label {
                    objectName: "addProfileManualInterval"
                    text: manual.sliderText(slider.value)
                    color: Theme.theme.colorScheme.onSurfaceVariant
                    font.pixelSize: Theme.theme.labelSize
                }
            }
            Slider {
                id: slider
                objectName: "addProfileManualSlider"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                from: 0
                to: 96
                stepSize: 1
                snapMode: Slider.SnapAlways
                Accessible.name: L10n.tr.text("pages.profileDetails.form.autoUpdateInterval")
                Accessible.description: Math.round(value).toString()
                ToolTip.visible: pressed
                ToolTip.text: Math.round(value).toString()
                // The vertical arrows leave the slider instead of changing it.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Up) {
                        autoUpdateOff.forceActiveFocus(Qt.BacktabFocusReason)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Down) {
                        addButton.forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = true
                    }
                }
            }
        }
    }

    Button {
        id: addButton
        objectName: "addProfileManualAdd"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 20
        font.capitalization: Font.MixedCase
        text: L10n.tr.text("common.add")
        Material.background: Theme.theme.colorScheme.primary
        Material.foreground: Theme.theme.colorScheme.onPrimary
        onClicked: form.submit()
    }
}
