import QtQuick
import QtQuick.Controls
import Wendrake

// A filter chip that opens a menu of one facet's options: an optional search, the any-item that
// clears the choice, then a tickable entry per option with its count. The menu stays open while
// entries are ticked.
Item {
    id: facet
    required property KeepTagsFacetModel options
    property string clearLabel
    property string glyph
    property bool searchable: false
    property string fontFamily: Theme.theme.fontFamily
    readonly property bool menuOpen: menu.opened

    implicitWidth: chip.implicitWidth
    implicitHeight: chip.implicitHeight

    function toggle() { if (menu.opened) menu.close(); else menu.open() }

    KeepTagsChip {
        id: chip
        objectName: facet.objectName + "Chip"
        label: facet.options.title
        glyph: facet.options.hasSelection ? "" : facet.glyph
        selected: facet.options.hasSelection
        dropDown: true
        fontFamily: facet.fontFamily
        onToggled: facet.toggle()
    }

    Popup {
        id: menu
        objectName: facet.objectName + "Menu"
        y: chip.height + 4
        width: 300
        height: Math.min(implicitHeight, 420)
        padding: 8
        // A press on the chip closes the menu through the chip's own tap, not twice.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: search.text = ""
        background: Rectangle {
            radius: 12
            color: Theme.theme.colorScheme.surfaceContainerHigh
            border.width: 1
            border.color: Theme.theme.colorScheme.outlineVariant
        }
        contentItem: Column {
            spacing: 4
            TextField {
                id: search
                objectName: facet.objectName + "Search"
                visible: facet.searchable
                width: parent.width
                placeholderText: facet.options.label
                leftPadding: 32
                onTextChanged: facet.options.query = text
                KeepTagsGlyph {
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"; size: 18; color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
            ItemDelegate {
                objectName: facet.objectName + "Any"
                width: parent.width
                height: 40
                onClicked: facet.options.clear()
                contentItem: Row {
                    spacing: 8
                    KeepTagsGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "clearAll"; size: 18
                        color: facet.options.hasSelection ? Theme.theme.colorScheme.onSurfaceVariant : Theme.theme.colorScheme.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: facet.clearLabel
                        color: Theme.theme.colorScheme.onSurface
                        font.pixelSize: 14
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.theme.colorScheme.outlineVariant }
            ListView {
                id: list
                width: parent.width
                height: Math.min(contentHeight, 300)
                clip: true
                model: facet.options
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    required property string key
                    required property string label
                    required property int count
                    required property bool selected
                    required property bool matches
                    objectName: "facetOption_" + key
                    width: list.width
                    height: matches ? 40 : 0
                    visible: matches
                    onClicked: facet.options.tick(key)
                    contentItem: Row {
                        spacing: 8
                        CheckBox {
                            anchors.verticalCenter: parent.verticalCenter
                            checked: selected
                            padding: 0
                            onClicked: facet.options.tick(key)
                        }
                        Text {
                            width: list.width - 120
                            anchors.verticalCenter: parent.verticalCenter
                            text: label
                            elide: Text.ElideRight
                            font.family: facet.fontFamily
                            font.pixelSize: 14
                            color: Theme.theme.colorScheme.onSurface
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: count
                            font.pixelSize: 13
                            color: Theme.theme.colorScheme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
