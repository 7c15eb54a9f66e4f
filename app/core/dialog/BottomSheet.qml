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

    // The drawer spans the window so that its dimmed barrier does too; the sheet itself is at
    // most 640 wide in the middle.
    readonly property real sheetWidth: Math.min(width, 640)

    edge: Qt.BottomEdge
    modal: true
    interactive: true
    // A dark scrim in both looks: the style's own dim lightens the page in the dark one.
    Overlay.modal: Rectangle {
        color: "#8A000000"
    }
    dragMargin: 0
    width: parent ? parent.width : 640
    height: Math.min(maxHeight, loader.implicitHeight + keyboardInset)
    padding: 0
    leftPadding: (width - sheetWidth) / 2
    rightPadding: leftPadding
    bottomPadding: keyboardInset

    background: Item {
        Item {
            id: surface
            objectName: "bottomSheetSurface"
            x: sheet.leftPadding
            width: sheet.sheetWidth
            height: parent.height
            clip: true
            Rectangle {
                width: parent.width
                // Rounded at the top only: the bottom corners lie below the edge.
                height: parent.height + 32
                radius: 32
                color: sheet.Material.theme === Material.Dark ? "#24252C" : "#F6F4FC"
            }
        }
    }

    // Presses beside the sheet fall outside the popup and close it like any press outside.
    Binding {
        target: sheet.background ? sheet.background.parent : null
        property: "containmentMask"
        value: surface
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
