import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendrake

// A sheet from the bottom edge over the whole window, rounded at its top corners; a tap outside or
// a drag downwards closes it. Its content closes it with a value through `route`.
Drawer {
    id: sheet
    objectName: "bottomSheet"

    required property DialogRoute route
    required property url content
    property var contentProperties: ({})
    property bool fullHeight: false
    // The on-screen keyboard; the content stays above it.
    readonly property real keyboardInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
    readonly property real maxHeight: fullHeight ? (parent ? parent.height : 0) : (parent ? parent.height * 9 / 16 : 0)

    edge: Qt.BottomEdge
    modal: true
    interactive: true
    dragMargin: 0
    width: parent ? Math.min(parent.width, 640) : 640
    x: parent ? (parent.width - width) / 2 : 0
    height: Math.min(maxHeight, loader.implicitHeight + keyboardInset)
    padding: 0
    bottomPadding: keyboardInset

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            // Rounded at the top only: the bottom corners lie below the edge.
            height: parent.height + 32
            radius: 32
            color: sheet.Material.theme === Material.Dark ? "#24252C" : "#F6F4FC"
        }
    }

    contentItem: Loader {
        id: loader
        clip: true
        Component.onCompleted: {
            const properties = Object.assign({ route: sheet.route }, sheet.contentProperties)
            setSource(sheet.content, properties)
        }
    }
}
