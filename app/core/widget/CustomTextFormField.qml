import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// The shared text field of forms: a label above, the hint inside, the check's message below.
ColumnLayout {
    id: field
    property alias text: input.text
    property string label: ""
    property string hint: ""
    property string errorText: ""
    property bool autocorrect: false
    property alias input: input
    signal edited(string text)
    spacing: 2

    Label {
        text: field.label
        visible: field.label.length > 0
        font.pixelSize: Theme.theme.labelSize
        color: field.errorText.length > 0 ? Theme.theme.colorScheme.error : Theme.theme.colorScheme.onSurfaceVariant
    }
    TextField {
        id: input
        objectName: field.objectName + "Input"
        Layout.fillWidth: true
        placeholderText: field.hint
        font.pixelSize: Theme.theme.bodySize
        inputMethodHints: field.autocorrect ? Qt.ImhNone : Qt.ImhNoPredictiveText
        Accessible.name: field.label
        onTextEdited: field.edited(text)
    }
    Label {
        objectName: field.objectName + "Error"
        visible: field.errorText.length > 0
        text: field.errorText
        font.pixelSize: Theme.theme.labelSize
        color: Theme.theme.colorScheme.error
    }
}
