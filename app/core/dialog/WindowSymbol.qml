import QtQuick

// A desktop window: a frame with a title bar.
Item {
    property color color: "black"
    implicitWidth: 28
    implicitHeight: 28
    Rectangle {
        anchors.centerIn: parent
        width: 24; height: 20
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: parent.color
        Rectangle {
            width: parent.width; height: 6
            radius: 3
            color: parent.border.color
        }
    }
}
