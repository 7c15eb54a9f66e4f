import QtQuick
import QtQuick.Controls
import Wendrake

// The menu of one row: headings, option blocks, plain values, templates and Delete.
Popup {
    id: menu
    objectName: "rowMenu"
    property JsonEditorModel editor: null
    property int row: -1
    property var entries: []

    function openFor(row, anchor) {
        menu.row = row
        menu.entries = editor.menuEntries(row)
        if (menu.entries.length === 0)
            return
        const at = anchor.mapToItem(menu.parent, 0, anchor.height)
        menu.x = at.x
        menu.y = Math.max(0, Math.min(at.y, menu.parent.height - Math.min(list.contentHeight, 420) - 16))
        menu.open()
    }

    focus: true
    padding: 4
    width: 260
    height: Math.min(list.contentHeight, 420) + 8
    background: Rectangle {
        color: Theme.theme.colorScheme.surfaceContainer
        radius: Theme.theme.radiusSmall
        border.width: 1
        border.color: Theme.theme.colorScheme.outlineVariant
    }
    contentItem: ListView {
        id: list
        clip: true
        model: menu.entries
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            required property var modelData
            width: list.width
            height: modelData.type === "divider" ? 9 : 32
            Rectangle {
                visible: modelData.type === "divider"
                anchors.centerIn: parent
                width: parent.width
                height: 1
                color: Theme.theme.colorScheme.outlineVariant
            }
            Row {
                visible: modelData.type === "heading"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 8
                spacing: 6
                EditorGlyph { name: "plus"; size: 16; color: Theme.theme.colorScheme.primary; anchors.verticalCenter: parent.verticalCenter }
                Label { text: modelData.text; font.weight: Font.Medium; color: Theme.theme.colorScheme.primary; font.pixelSize: Theme.theme.labelSize }
            }
            ItemDelegate {
                visible: modelData.type === "item"
                objectName: "rowMenuItem_" + modelData.value
                anchors.fill: parent
                padding: 6
                contentItem: Row {
                    spacing: 8
                    Label {
                        width: 22
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.icon
                        font.family: "monospace"
                        font.pixelSize: 13
                        color: Theme.theme.colorScheme.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: modelData.text
                        font.pixelSize: Theme.theme.bodySize
                        color: modelData.value === "delete" ? Theme.theme.colorScheme.error : Theme.theme.colorScheme.onSurface
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: {
                    const row = menu.row
                    const value = modelData.value
                    menu.close()
                    menu.editor.select(row, value)
                }
            }
        }
    }
}
