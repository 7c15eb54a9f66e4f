import QtQuick
import QtQuick.Shapes

// An administrator's shield with a gear.
Item {
    id: symbol
    property color color: "#293CA0"
    implicitWidth: 24
    implicitHeight: 24
    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeWidth: 0
            fillColor: symbol.color
            startX: 12; startY: 1
            PathLine { x: 21; y: 5 }
            PathLine { x: 21; y: 11 }
            PathQuad { x: 12; y: 23; controlX: 21; controlY: 19 }
            PathQuad { x: 3; y: 11; controlX: 3; controlY: 19 }
            PathLine { x: 3; y: 5 }
            PathLine { x: 12; y: 1 }
        }
    }
    Rectangle {
        x: 8; y: 7.5; width: 8; height: 8
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: "white"
    }
}
