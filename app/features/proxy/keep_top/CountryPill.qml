import QtQuick
import QtQuick.Controls
import Wendrake

// A region chooser: a chip (or the given face) that opens a menu with a search field, "Any
// region" and one check entry per country; every change hands the new set to `changed`.
Item {
    id: pill
    property var countries: []
    property var chosen: []
    property Component face: null
    property bool menuOpen: menu.opened
    property string query
    signal changedSet(var codes)
    signal closed()
    signal faceTapped()

    implicitWidth: faceLoader.implicitWidth
    implicitHeight: faceLoader.implicitHeight

    function open() { menu.open() }
    function close() { menu.close() }
    function toggle() { if (menu.opened) menu.close(); else menu.open() }

    RegionMenuModel {
        id: regions
        countries: pill.countries
        chosen: pill.chosen
        query: pill.query
    }

    Loader {
        id: faceLoader
        anchors.fill: parent
        sourceComponent: pill.face ? pill.face : defaultFace
    }
    Component {
        id: defaultFace
        AbstractButton {
            objectName: "regionPill"
            implicitHeight: 32
            implicitWidth: faceRow.implicitWidth + 24
            onClicked: pill.toggle()
            background: Rectangle {
                radius: 8
                color: pill.chosen.length > 0 ? Theme.theme.colorScheme.secondaryContainer : "transparent"
                border.width: pill.chosen.length > 0 ? 0 : 1
                border.color: Theme.theme.colorScheme.outline
            }
            contentItem: Row {
                id: faceRow
                spacing: 4
                leftPadding: 12
                ProxyGlyph {
                    visible: pill.chosen.length === 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: "globe"; size: 16; color: Theme.theme.colorScheme.onSurfaceVariant
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: pill.chosen.length === 0 ? L10n.tr.text("dialogs.keepTop.region") : regions.faceText
                    font.family: Theme.theme.fontFamily
                    font.pixelSize: 13
                    color: Theme.theme.colorScheme.onSurface
                }
                ProxyGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "dropDown"; size: 16; color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
        }
    }

    Popup {
        id: menu
        objectName: "regionMenu"
        y: pill.height + 4
        width: 300
        padding: 8
        onClosed: { pill.query = ""; pill.closed() }
        background: Rectangle {
            radius: 12
            color: Theme.theme.colorScheme.surfaceContainerHigh
            border.width: 1
            border.color: Theme.theme.colorScheme.outlineVariant
        }
        // Made when the menu opens: a closed menu's field, entries and list cost the page's frames.
        contentItem: Loader {
            active: menu.visible
            sourceComponent: menuContent
        }
    }

    Component {
        id: menuContent
        Column {
            spacing: 4
            TextField {
                id: search
                objectName: "regionSearch"
                width: parent.width
                text: pill.query
                onTextChanged: pill.query = text
                placeholderText: L10n.tr.text("dialogs.keepTop.region")
                leftPadding: 32
                ProxyGlyph {
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"; size: 18; color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
            ItemDelegate {
                id: anyRegion
                objectName: "anyRegion"
                width: parent.width
                height: 40
                onClicked: pill.changedSet([])
                contentItem: Row {
                    spacing: 8
                    ProxyGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "globe"; size: 18
                        color: pill.chosen.length === 0 ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.onSurfaceVariant
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr.text("dialogs.keepTop.anyRegion")
                        color: Theme.theme.colorScheme.onSurface
                        font.pixelSize: 14
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.theme.colorScheme.outlineVariant }
            ListView {
                id: list
                objectName: "regionList"
                width: parent.width
                height: Math.min(270, count * 36)
                clip: true
                model: regions.rows
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "region_" + modelData.code
                    width: list.width
                    height: 36
                    onClicked: pill.changedSet(regions.toggled(modelData.code))
                    contentItem: Row {
                        spacing: 8
                        CheckBox {
                            anchors.verticalCenter: parent.verticalCenter
                            checked: modelData.chosen
                            padding: 0
                            onClicked: pill.changedSet(regions.toggled(modelData.code))
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 170
                            text: modelData.flag + "  " + modelData.name
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 14
                            color: Theme.theme.colorScheme.onSurface
                            elide: Text.ElideRight
                        }
                        Text {
                            visible: modelData.count > 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(modelData.count)
                            font.pixelSize: 12
                            color: Theme.theme.colorScheme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
