import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Wendrake

// Radio rows, one per label, the selected one marked; the arrow keys move between rows and the
// selected row takes the focus first.
ArrowKeysMoveFocus {
    id: list

    property var labels: []
    property var pictures: []
    property var flags: []
    property int selectedIndex: -1
    property color primary: "#293CA0"
    signal chosen(int index)

    implicitWidth: column.implicitWidth
    implicitHeight: Math.min(column.implicitHeight, 420)

    function focusSelected() {
        const row = rows.itemAt(selectedIndex >= 0 ? selectedIndex : 0)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            Repeater {
                id: rows
                model: list.labels
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string modelData
                    readonly property string picture: list.pictures[index] || ""
                    readonly property string flag: list.flags[index] || ""
                    objectName: "choice_" + index
                    width: column.width
                    checked: index === list.selectedIndex
                    // Rows are reached by the keyboard: arrows and Tab.
                    focusPolicy: Qt.StrongFocus
                    leftPadding: 16
                    Material.accent: list.primary
                    onClicked: list.chosen(index)
                    Keys.onReturnPressed: list.chosen(index)
                    Keys.onEnterPressed: list.chosen(index)
                    Keys.onSpacePressed: list.chosen(index)
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            return
                        if (y < flick.contentY)
                            flick.contentY = y
                        else if (y + height > flick.contentY + flick.height)
                            flick.contentY = y + height - flick.height
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        RadioIndicator {
                            control: row
                        }
                        Image {
                            visible: row.picture.length > 0
                            source: row.picture
                            sourceSize.width: 24
                            sourceSize.height: 24
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                        }
                        CountryBadge {
                            visible: row.picture.length === 0 && row.flag.length > 0
                            code: row.flag
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
