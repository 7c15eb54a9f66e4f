import QtQuick
import QtQuick.Controls
import Wendrake

// One key or value edited in place: its text until clicked, then a dense field that hands the
// text over when it loses the focus.
Item {
    id: field
    property string text: ""
    property bool isKey: false
    property bool isNumber: false
    property bool highlighted: false
    property bool startEditing: false
    property bool editing: false
    signal committed(string text)

    readonly property real minWidth: 20
    readonly property real maxWidth: isKey ? 100 : (isNumber ? 80 : 400)

    implicitHeight: 24
    implicitWidth: editing ? input.implicitWidth : (shown.visible ? shown.implicitWidth : 400)

    function begin() {
        field.editing = true
        input.text = field.startEditing ? "" : field.text
        input.forceActiveFocus()
    }
    function finish() {
        if (!field.editing)
            return
        field.editing = false
        field.committed(input.text)
    }

    Component.onCompleted: if (startEditing) begin()
    Component.onDestruction: finish()

    Rectangle {
        anchors.fill: shown
        visible: field.highlighted && !field.editing
        color: Theme.theme.colorScheme.errorContainer
    }
    Label {
        id: shown
        objectName: "inlineText"
        visible: !field.editing && field.text.length > 0
        anchors.verticalCenter: parent.verticalCenter
        text: field.text
        font.family: "monospace"
        font.pixelSize: 14
        color: Theme.theme.colorScheme.onSurface
        width: Math.min(implicitWidth, field.maxWidth * 2)
        elide: Text.ElideRight
    }
    MouseArea {
        anchors.fill: parent
        visible: !field.editing
        cursorShape: Qt.IBeamCursor
        onClicked: field.begin()
    }
    TextField {
        id: input
        objectName: "inlineInput"
        visible: field.editing
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: Math.max(field.minWidth, Math.min(field.maxWidth, contentWidth + leftPadding + rightPadding + 4))
        height: 24
        padding: 2
        topPadding: 2
        bottomPadding: 2
        font.family: "monospace"
        font.pixelSize: 16
        inputMethodHints: Qt.ImhNoPredictiveText
        color: Theme.theme.colorScheme.onSurface
        background: Rectangle {
            color: "transparent"
            border.width: input.activeFocus ? 1 : 0
            border.color: Theme.theme.colorScheme.onSurface
        }
        onActiveFocusChanged: if (!activeFocus) field.finish()
        onAccepted: field.finish()
    }
}
