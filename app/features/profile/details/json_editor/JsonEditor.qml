import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// The configuration editor: a toolbar over the tree of rows or the text view. Drawn left to right
// whatever the language.
Rectangle {
    id: frame
    objectName: "jsonEditor"
    required property JsonEditorModel editor
    readonly property bool tree: editor.editor === "tree"
    readonly property color errorRed: "#FFF44336"

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    color: Theme.theme.colorScheme.surface
    border.width: editor.parseError ? 2 : 1
    border.color: editor.parseError ? errorRed : Theme.theme.colorScheme.primary

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: frame.border.width
        spacing: 0

        Rectangle {
            objectName: "jsonEditorToolbar"
            Layout.fillWidth: true
            implicitHeight: 40
            color: Theme.theme.colorScheme.primary
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                visible: frame.editor.parseError
                color: frame.errorRed
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 4
                spacing: 2
                Label {
                    text: "Config Editor:  "
                    color: Theme.theme.colorScheme.onPrimary
                    font.pixelSize: Theme.theme.labelSize
                }
                ToolButton {
                    id: viewSwitch
                    objectName: "editorSwitch"
                    implicitHeight: 32
                    Accessible.name: "Change editor"
                    ToolTip.visible: hovered
                    ToolTip.text: "Change editor"
                    ToolTip.delay: 500
                    contentItem: Row {
                        spacing: 2
                        Label {
                            text: frame.editor.editor
                            color: Theme.theme.colorScheme.onPrimary
                            font.pixelSize: Theme.theme.labelSize
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        EditorGlyph {
                            name: "dropDown"
                            size: 18
                            color: Theme.theme.colorScheme.onPrimary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: {
                        switchMenu.active = true
                        switchMenu.item.menu.open()
                    }
                    // Made on the first click: the first frame of the editor stays light.
                    Loader {
                        id: switchMenu
                        active: false
                        sourceComponent: Item {
                            property alias menu: menu
                            Menu {
                                id: menu
                                objectName: "editorSwitchMenu"
                                y: viewSwitch.height
                                background: Rectangle {
                                    implicitWidth: 160
                                    color: Theme.theme.colorScheme.surfaceContainer
                                    border.width: 1
                                    border.color: Theme.theme.colorScheme.outlineVariant
                                }
                                MenuItem {
                                    objectName: "editorSwitchTree"
                                    text: "Tree"
                                    checkable: true
                                    checked: frame.tree
                                    onTriggered: frame.editor.setEditor("tree")
                                }
                                MenuItem {
                                    objectName: "editorSwitchText"
                                    text: "Text"
                                    checkable: true
                                    checked: !frame.tree
                                    onTriggered: frame.editor.setEditor("text")
                                }
                            }
                        }
                    }
                }
                Loader {
                    active: frame.editor.busy
                    visible: active
                    sourceComponent: BusyIndicator {
                        implicitWidth: 24
                        implicitHeight: 24
                        running: true
                    }
                }
                Item { Layout.fillWidth: true }
                EditorButton {
                    objectName: "editorFormat"
                    visible: !frame.tree
                    glyph: "format"
                    tip: "Format"
                    onClicked: frame.editor.format()
                }
                Label {
                    objectName: "searchCount"
                    visible: frame.tree && frame.editor.resultCount >= 0
                    text: frame.editor.resultCount + " results"
                    color: Theme.theme.colorScheme.onPrimary
                    font.pixelSize: Theme.theme.labelSize
                    rightPadding: 6
                }
                Rectangle {
                    visible: frame.tree
                    color: "black"
                    radius: 4
                    implicitHeight: 32
                    implicitWidth: searchRow.implicitWidth + 8
                    Row {
                        id: searchRow
                        anchors.centerIn: parent
                        spacing: 2
                        EditorGlyph { anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 16; color: "white" }
                        TextField {
                            id: searchField
                            objectName: "searchField"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 100
                            height: 28
                            padding: 2
                            placeholderText: "Search"
                            placeholderTextColor: "#B0FFFFFF"
                            color: "white"
                            font.family: "monospace"
                            font.pixelSize: 13
                            inputMethodHints: Qt.ImhNoPredictiveText
                            background: Item {}
                            onTextEdited: frame.editor.search(text)
                            Component.onCompleted: forceActiveFocus()
                        }
                        EditorButton { objectName: "searchNext"; glyph: "down"; glyphColor: "white"; tip: "Next"; onClicked: frame.editor.searchNext() }
                        EditorButton { objectName: "searchPrevious"; glyph: "up"; glyphColor: "white"; tip: "Previous"; onClicked: frame.editor.searchPrevious() }
                    }
                }
                EditorButton { objectName: "expandAll"; visible: frame.tree; glyph: "expand"; tip: "Expand All"; onClicked: frame.editor.expandAll() }
                EditorButton { objectName: "collapseAll"; visible: frame.tree; glyph: "collapse"; tip: "Collapse All"; onClicked: frame.editor.collapseAll() }
                EditorButton { objectName: "editorCopy"; glyph: "copy"; tip: "Copy"; onClicked: frame.editor.copy() }
            }
        }

        ListView {
            id: rows
            objectName: "jsonTree"
            visible: frame.tree
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: frame.editor
            contentWidth: Math.max(width, 1600)
            flickableDirection: Flickable.HorizontalAndVerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            boundsMovement: Flickable.StopAtBounds
            cacheBuffer: 300
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}
            delegate: JsonRow {
                width: rows.contentWidth
                editor: frame.editor
                onMenuRequested: (row, anchor) => {
                    rowMenu.active = true
                    rowMenu.item.menu.openFor(row, anchor)
                }
            }
            NumberAnimation {
                id: scrollAnimation
                target: rows
                property: "contentY"
                duration: 200
                easing.type: Easing.InOutQuad
            }
            Connections {
                target: frame.editor
                function onScrollRequested(y) {
                    scrollAnimation.stop()
                    scrollAnimation.to = Math.max(0, Math.min(y, rows.contentHeight - rows.height))
                    scrollAnimation.start()
                }
            }
        }

        Loader {
            objectName: "jsonTextView"
            visible: !frame.tree
            active: !frame.tree
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: LineEditor {
                lines: frame.editor.lines
                textColor: Theme.theme.colorScheme.onSurface
                selectionColor: Theme.theme.colorScheme.primaryContainer
            }
        }
    }

    // Made when a row's menu is first opened.
    Loader {
        id: rowMenu
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            property alias menu: menu
            RowMenu {
                id: menu
                editor: frame.editor
            }
        }
    }
}
