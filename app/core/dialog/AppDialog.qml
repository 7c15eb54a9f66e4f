import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The frame every dialog shares: centred over the whole window, the rest dimmed behind it,
// closed by a tap outside or Escape unless it says otherwise. A dialog closes only itself,
// through its route.
Dialog {
    id: dialog

    required property DialogRoute route
    property bool dismissible: true
    // The content's width limits; a dialog that sets a fixed width sets both.
    property real minContentWidth: 280
    property real maxContentWidth: 560
    // The buttons, in their order, right-aligned; stacked when they do not fit in one row.
    property alias buttons: buttonGrid.data
    // A symbol shown above a centred title.
    property Component icon: null

    readonly property bool dark: Material.theme === Material.Dark
    readonly property color primary: dark ? "#B9C3FF" : "#293CA0"

    anchors.centerIn: parent
    modal: true
    focus: true
    // A dark scrim in both looks: the style's own dim lightens the page in the dark one.
    Overlay.modal: Rectangle {
        color: "#8A000000"
    }
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    padding: 24
    topPadding: title.length > 0 || icon ? 16 : 24
    bottomPadding: 8
    contentWidth: Math.max(minContentWidth, Math.min(maxContentWidth, implicitContentWidth,
                                                     (parent ? parent.width : 640) - 80 - leftPadding - rightPadding))
    // Leaves the window's margins free and lets the content scroll inside.
    height: Math.min(implicitHeight, (parent ? parent.height : 480) - 48)

    background: Rectangle {
        radius: 28
        color: dialog.dark ? "#2B2D36" : "#F3F2FA"
    }

    header: ColumnLayout {
        spacing: 16
        visible: dialog.title.length > 0 || dialog.icon !== null
        Loader {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            active: dialog.icon !== null
            visible: active
            sourceComponent: dialog.icon
        }
        Label {
            objectName: "dialogTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: dialog.icon ? 0 : 24
            text: dialog.title
            visible: text.length > 0
            horizontalAlignment: dialog.icon ? Text.AlignHCenter : Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: 24
            color: dialog.Material.foreground
        }
    }

    footer: Item {
        implicitHeight: buttonGrid.implicitHeight + 24
        // The content decides the width; the buttons stack when they do not fit it.
        implicitWidth: 0
        GridLayout {
            id: buttonGrid
            readonly property real rowWidth: {
                let w = 0
                for (let i = 0; i < children.length; ++i)
                    if (children[i].visible)
                        w += children[i].implicitWidth + columnSpacing
                return w
            }
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            anchors.topMargin: 4
            columns: rowWidth > parent.width - 48 ? 1 : Math.max(1, children.length)
            columnSpacing: 8
            rowSpacing: 0
        }
    }
}
