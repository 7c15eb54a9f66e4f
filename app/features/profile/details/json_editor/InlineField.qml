import QtQuick
import QtQuick.Controls
import Wendrake

// One key or value edited in place: its text until clicked, then a dense field that hands the
// text over when it loses the focus. The field is made only while editing: a screenful of rows
// shows plain texts.
Item {
    id: field
    property string text: ""
    property bool isKey: false
    property bool isNumber: false
    property bool highlighted: false
    property bool startEditing: false
    property bool editing: false
    property color textColor: "black"
    property color highlightColor: "yellow"
    signal committed(string text)

    readonly property real minWidth: 20
    readonly property real maxWidth: isKey ? 100 : (isNumber ? 80 : 400)

    implicitHeight: 24
    implicitWidth: editing && editor.item ? editor.item.implicitWidth : (shown.text.length > 0 ? shown.width : 400)

    function begin() {
        field.editing = true
        const input = editor.item
        input.text = field.startEditing ? "" : field.text
        input.forceActiveFocus()
    }
    function finish() {
        if (!field.editing)
            return
        const typed = editor.item ? editor.item.text : field.text
        field.editing = false
        field.committed(typed)
    }

    Component.onCompleted: if (startEditing) begin()
    Component.onDestruction: finish()

    Rectangle {
        anchors.fill: shown
        visible: field.highlighted && !field.editing
        color: field.highlightColor
    }
    Text {
        id: shown
        objectName: "inlineText"
        visible: !field.editing
        anchors.verticalCenter: parent.verticalCenter
        text: field.text
        font.family: "monospace"
        font.pixelSize: 14
        color: field.textColor
        width: Math.min(implicitWidth, field.maxWidth * 2)
        elide: Text.ElideRight
    }
    MouseArea {
        anchors.fill: parent
        visible: !field.editing
        cursorShape: Qt.IBeamCursor
        onClicked: field.begin()
    }
    Loader {
        id: editor
        anchors.verticalCenter: parent.verticalCenter
        active: field.editing
        sourceComponent: TextField {
            id: input
            objectName: "inlineInput"
            implicitWidth: Math.max(field.minWidth, Math.min(field.maxWidth, contentWidth + leftPadding + rightPadding + 4))
            height: 24
            padding: 2
            topPadding: 2
            bottomPadding: 2
            font.family: "monospace"
            font.pixelSize: 16
            inputMethodHints: Qt.ImhNoPredictiveText
            color: field.textColor
            background: Rectangle {
                color: "transparent"
                border.width: input.activeFocus ? 1 : 0
                border.color: field.textColor
            }
            onActiveFocusChanged: if (!activeFocus) field.finish()
            onAccepted: field.finish()
        }
    }
}
