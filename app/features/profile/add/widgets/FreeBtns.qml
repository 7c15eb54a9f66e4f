import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// The free-profiles grid of the add sheet: every entry of the list while the region has one,
// otherwise what is missing; a tap asks for the entry's terms and then adds it.
Item {
    id: grid
    objectName: "freeBtns"

    property QtObject container: null
    property real windowWidth: Window.window ? Window.window.width : 800

    FreeBtnsModel {
        id: free
        objectName: "freeBtnsModel"
        container: grid.container
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: free.status === "loading"
        running: visible
    }
    Label {
        objectName: "freeMessage"
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: free.status === "error" || free.status === "empty"
        text: free.message
        font.pixelSize: 12
        color: Theme.theme.colorScheme.onSurface
    }
    Flickable {
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: free.status === "data"
        contentHeight: tiles.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        GridLayout {
            id: tiles
            width: parent.width
            // Read again whenever the list changes.
            columns: free.tiles.length >= 0 ? free.columns(grid.windowWidth) : 1
            columnSpacing: 8
            rowSpacing: 8
            Repeater {
                model: free.tiles
                FreeBtn {
                    required property var modelData
                    required property int index
                    objectName: "freeBtn" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 72
                    title: modelData.title
                    tags: modelData.tags
                    features: modelData.features
                    onClicked: free.add(index)
                }
            }
        }
    }
}
