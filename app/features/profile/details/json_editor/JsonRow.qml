import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// One member or element of the document: its menu, the caret of a container, the key and the
// value or summary. The editor model holds everything a recycled row would need.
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
    objectName: "jsonRow_" + index
    height: 30
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Item { width: 10; height: 1 }
        ToolButton {
            id: menuButton
            objectName: "rowMenuButton"
            width: 24
            height: 24
            padding: 2
            visible: row.index > 0
            Accessible.name: "Add new object"
            ToolTip.visible: hovered
            ToolTip.text: "Add new object"
            ToolTip.delay: 500
            contentItem: Item {
                EditorGlyph { anchors.centerIn: parent; name: "more"; size: 16; color: Theme.theme.colorScheme.onSurfaceVariant }
            }
            onClicked: row.menuRequested(row.index, menuButton)
        }
        Item { width: row.index > 0 ? 0 : 24; height: 1 }
        Item { width: row.container ? row.indent : row.indent + 20; height: 1 }

        // Containers: caret, key or index, summary.
        Row {
            visible: row.container
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Item {
                width: 18
                height: 24
                EditorGlyph {
                    anchors.centerIn: parent
                    name: row.expanded ? "caretDown" : "caretRight"
                    size: 18
                    color: Theme.theme.colorScheme.onSurface
                }
                MouseArea { objectName: "rowCaret"; anchors.fill: parent; onClicked: row.editor.toggle(row.index) }
            }
            Item { width: 10; height: 1 }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: row.container
                sourceComponent: row.keyEditable ? editableKey : plainKey
            }
            Item { width: 5; height: 1 }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: row.summary
                font.family: "monospace"
                font.pixelSize: 14
                color: Theme.theme.colorScheme.onSurfaceVariant
                MouseArea { anchors.fill: parent; enabled: !row.keyEditable; onClicked: row.editor.toggle(row.index) }
            }
        }

        // Plain values: key, " :", the value.
        Row {
            visible: !row.container
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: !row.container
                sourceComponent: row.keyEditable ? editableKey : plainKey
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: " :"
                font.family: "monospace"
                font.pixelSize: 14
                color: Theme.theme.colorScheme.onSurface
            }
            Item { width: 5; height: 1 }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: !row.container
                sourceComponent: row.choices !== undefined && row.choices !== null ? choiceValue
                               : (row.kind === "bool" ? boolValue : textValue)
            }
        }
    }

    Component {
        id: plainKey
        Label {
            objectName: "rowKey"
            text: row.key
            font.family: "monospace"
            font.pixelSize: 14
            color: Theme.theme.colorScheme.onSurface
            background: Rectangle {
                visible: row.keyHighlighted && row.index > 0
                color: Theme.theme.colorScheme.secondaryContainer
            }
            MouseArea { anchors.fill: parent; enabled: row.container; onClicked: row.editor.toggle(row.index) }
        }
    }
    Component {
        id: editableKey
        InlineField {
            objectName: "rowKeyField"
            isKey: true
            text: row.key
            highlighted: row.keyHighlighted
            startEditing: row.pendingKey
            onCommitted: text => row.editor.renameKey(row.index, text.trim())
        }
    }
    Component {
        id: textValue
        InlineField {
            objectName: "rowValueField"
            text: row.value === undefined || row.value === null ? "" : row.value
            isNumber: row.kind === "number"
            onCommitted: text => row.editor.commitValue(row.index, text)
        }
    }
    Component {
        id: boolValue
        Row {
            spacing: 0
            CheckBox {
                objectName: "rowCheck"
                scale: 0.75
                width: 32
                height: 28
                padding: 0
                checked: row.value === "true"
                onToggled: row.editor.setBool(row.index, checked)
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: row.value
                font.family: "monospace"
                font.pixelSize: 14
                color: Theme.theme.colorScheme.onSurface
            }
        }
    }
    Component {
        id: choiceValue
        ComboBox {
            id: combo
            objectName: "rowChoice"
            scale: 0.75
            transformOrigin: Item.Left
            implicitWidth: 240
            implicitHeight: 28
            height: 28
            model: row.choices
            currentIndex: row.choices ? row.choices.indexOf(row.value) : -1
            displayText: currentIndex < 0 || row.value === "" ? row.choiceHint : row.value
            onActivated: i => row.editor.chooseValue(row.index, row.choices[i])
            background: Rectangle {
                color: "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 2
                    color: Theme.theme.colorScheme.primary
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
                contentItem: ListView {
                    id: choiceList
                    clip: true
                    implicitHeight: contentHeight
                    model: combo.popup.visible ? combo.delegateModel : null
                    currentIndex: combo.highlightedIndex
                    ScrollBar.vertical: ScrollBar {}
                }
                background: Rectangle {
                    color: Theme.theme.colorScheme.surfaceContainer
                    border.width: 1
                    border.color: Theme.theme.colorScheme.outlineVariant
                }
            }
        }
    }
}
