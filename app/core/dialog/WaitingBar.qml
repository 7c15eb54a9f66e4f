import QtQuick

// An indeterminate progress bar with round ends.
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
    Rectangle {
        id: segment
        width: bar.width * 0.4
        height: bar.height
        radius: 4
        color: bar.color
        NumberAnimation on x {
            from: -segment.width
            to: bar.width
            duration: 1400
            loops: Animation.Infinite
            running: bar.visible
        }
    }
}
