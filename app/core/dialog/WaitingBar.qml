import QtQuick
import Wendrake

// An indeterminate progress bar with round ends; its segment follows the ambient clock while the
// bar is visible.
Item {
    id: bar
    property color color: "#293CA0"
    implicitHeight: 4
    clip: true
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: bar.color
        opacity: 0.24
    }
    Loader {
        id: clock
        active: bar.visible
        sourceComponent: AmbientLoopRunner {
            period: 1.4
            running: bar.visible
        }
    }
    Rectangle {
        id: segment
        width: bar.width * 0.4
        height: bar.height
        radius: 4
        color: bar.color
        x: -width + (clock.item ? clock.item.phase : 0) * (bar.width + width)
    }
}
