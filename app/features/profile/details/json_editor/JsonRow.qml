import QtQuick
import QtQuick.Controls
import Wendrake

// One member or element of the document: its menu, the caret of a container, the key and the
// value or summary. The editor model holds everything a recycled row would need. Plain items
// only: the text fields and the drop-down are made when the row is clicked, so that a screenful of
// rows is quick to make.
Item {
    id: row
    required property int index
    required property string key
    required property bool keyEditable
    required property bool keyHighlighted
    required property string kind
    required property real indent
    required property bool expanded
    required property string summary
    required property var value
    required property var choices
    required property string choiceHint
    required property bool pendingKey
    property JsonEditorModel editor: null
    signal menuRequested(int row, Item anchor)

    readonly property bool container: kind === "object" || kind === "list"
    readonly property bool hasChoices: choices !== undefined && choices !== null
    readonly property var scheme: Theme.theme.colorScheme
    // Where the key starts: after the menu mark, the indentation and, for containers, the caret.
    readonly property real keyX: 34 + indent + (container ? 28 : 20)
    readonly property real keyEnd: keyX + (keyEditable ? editableKey.width : plainKey.width)
    objectName: "jsonRow_" + index
    height: 30
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Item {
        id: menuButton
        objectName: "rowMenuButton"
        x: 10
        y: 3
        width: 24
        height: 24
        visible: row.index > 0
        Accessible.role: Accessible.Button
        Accessible.name: "Add new object"
        Rectangle { x: 10; y: 4.5; width: 4; height: 4; color: row.scheme.onSurfaceVariant }
        Rectangle { x: 10; y: 10.5; width: 4; height: 4; color: row.scheme.onSurfaceVariant }
        Rectangle { x: 10; y: 16.5; width: 4; height: 4; color: row.scheme.onSurfaceVariant }
        MouseArea {
            id: menuArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: row.menuRequested(row.index, menuButton)
            // The tooltip's attached object is made on the first hover, not with every row.
            onContainsMouseChanged: {
                if (containsMouse) {
                    menuButton.ToolTip.delay = 500
                    menuButton.ToolTip.show("Add new object")
                } else {
                    menuButton.ToolTip.hide()
                }
            }
        }
    }

    EditorGlyph {
        objectName: "rowCaretGlyph"
        visible: row.container
        x: 34 + row.indent
        y: 6
        name: row.expanded ? "caretDown" : "caretRight"
        size: 18
        color: row.scheme.onSurface
        MouseArea { objectName: "rowCaret"; anchors.fill: parent; anchors.margins: -3; onClicked: row.editor.toggle(row.index) }
    }

    // The key: a field when the member's key can be renamed, else its text (an index in a list).
    Text {
        id: plainKey
        objectName: "rowKey"
        visible: !row.keyEditable
        x: row.keyX
        anchors.verticalCenter: parent.verticalCenter
        text: row.key
        font.family: "monospace"
        font.pixelSize: 14
        color: row.scheme.onSurface
        Rectangle {
            z: -1
            anchors.fill: parent
            visible: row.keyHighlighted && row.index > 0
            color: row.scheme.secondaryContainer
        }
        MouseArea { anchors.fill: parent; enabled: row.container; onClicked: row.editor.toggle(row.index) }
    }
    Loader {
        id: editableKey
        x: row.keyX
        anchors.verticalCenter: parent.verticalCenter
        active: row.keyEditable
        sourceComponent: InlineField {
            objectName: "rowKeyField"
            isKey: true
            text: row.key
            highlighted: row.keyHighlighted
            highlightColor: row.scheme.errorContainer
            textColor: row.scheme.onSurface
            startEditing: row.pendingKey
            onCommitted: text => row.editor.renameKey(row.index, text.trim())
        }
    }
    // Containers: the summary after the key.
    Text {
        visible: row.container
        x: row.keyEnd + 5
        anchors.verticalCenter: parent.verticalCenter
        text: row.summary
        font.family: "monospace"
        font.pixelSize: 14
        color: row.scheme.onSurfaceVariant
        MouseArea { anchors.fill: parent; enabled: !row.keyEditable; onClicked: row.editor.toggle(row.index) }
    }

    // Plain values: " :" and the value.
    Text {
        id: colon
        visible: !row.container
        x: row.keyEnd
        anchors.verticalCenter: parent.verticalCenter
        text: " :"
        font.family: "monospace"
        font.pixelSize: 14
        color: row.scheme.onSurface
    }
    Loader {
        x: colon.x + colon.width + 5
        anchors.verticalCenter: parent.verticalCenter
        active: !row.container
        sourceComponent: row.hasChoices ? choiceValue : (row.kind === "bool" ? boolValue : textValue)
    }

    Component {
        id: textValue
        InlineField {
            objectName: "rowValueField"
            text: row.value === undefined || row.value === null ? "" : row.value
            isNumber: row.kind === "number"
            textColor: row.scheme.onSurface
            onCommitted: text => row.editor.commitValue(row.index, text)
        }
    }
    Component {
        id: boolValue
        Item {
            objectName: "rowCheck"
            readonly property bool checked: row.value === "true"
            implicitWidth: 24 + boolText.implicitWidth
            implicitHeight: 24
            Accessible.role: Accessible.CheckBox
            Accessible.checked: checked
            Rectangle {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                radius: 2
                color: parent.checked ? row.scheme.primary : "transparent"
                border.width: parent.checked ? 0 : 2
                border.color: row.scheme.onSurfaceVariant
                EditorGlyph {
                    anchors.centerIn: parent
                    visible: parent.parent.checked
                    name: "check"
                    size: 14
                    color: row.scheme.onPrimary
                }
            }
            Text {
                id: boolText
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                text: row.value
                font.family: "monospace"
                font.pixelSize: 14
                color: row.scheme.onSurface
            }
            MouseArea { anchors.fill: parent; onClicked: row.editor.setBool(row.index, !parent.checked) }
        }
    }
    // An enumerated value: its text with a drop-down arrow; the drop-down itself is made on a click.
    Component {
        id: choiceValue
        Item {
            objectName: "rowChoice"
            implicitWidth: 180
            implicitHeight: 22
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 22
                elide: Text.ElideRight
                text: row.value === "" || !row.choices || row.choices.indexOf(row.value) < 0 ? row.choiceHint : row.value
                font.pixelSize: 11
                color: row.scheme.onSurface
            }
            EditorGlyph {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "dropDown"
                size: 18
                color: row.scheme.onSurface
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1.5
                color: row.scheme.primary
            }
            MouseArea { anchors.fill: parent; onClicked: choosing.active = true }
        }
    }
    Loader {
        id: choosing
        active: false
        x: colon.x + colon.width + 5
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: ComboBox {
            id: combo
            objectName: "rowChoiceBox"
            scale: 0.75
            transformOrigin: Item.Left
            implicitWidth: 240
            implicitHeight: 28
            height: 28
            model: row.choices
            currentIndex: row.choices ? row.choices.indexOf(row.value) : -1
            displayText: currentIndex < 0 || row.value === "" ? row.choiceHint : row.value
            onActivated: i => row.editor.chooseValue(row.index, row.choices[i])
            Component.onCompleted: popup.open()
            background: Rectangle {
                color: row.scheme.surface
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 2
                    color: row.scheme.primary
                }
            }
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                width: combo.width
                height: 36
                text: modelData === "" ? " " : modelData
                font.family: "monospace"
                highlighted: combo.highlightedIndex === index
            }
            popup: Popup {
                focus: true
                y: combo.height
                width: combo.width
                implicitHeight: Math.min(choiceList.contentHeight, 320) + 2
                padding: 1
                onClosed: Qt.callLater(() => choosing.active = false)
                contentItem: ListView {
                    id: choiceList
                    clip: true
                    implicitHeight: contentHeight
                    model: combo.popup.visible ? combo.delegateModel : null
                    currentIndex: combo.highlightedIndex
                    ScrollBar.vertical: ScrollBar {}
                }
                background: Rectangle {
                    color: row.scheme.surfaceContainer
                    border.width: 1
                    border.color: row.scheme.outlineVariant
                }
            }
        }
    }
}
