import QtQuick
import QtQuick.Shapes

// The about page's own symbols on a 24 × 24 grid, by name, drawn at `size`.
Item {
    id: glyph

    property string name
    property color color: "black"
    property real size: 24

    readonly property var paths: ({
        "update": "M12 4 A8 8 0 1 0 20 12 L18 12 A6 6 0 1 1 12 6 Z M11 0.5 L16 5 L11 9.5 Z",
        "folder": "M3 5 L9.5 5 L11.5 7 L21 7 L21 19 L3 19 Z M5 9 L5 17 L19 17 L19 9 Z",
        "report": "M12 2 A10 10 0 1 1 11.99 2 Z M12 4 A8 8 0 1 0 12.01 4 Z M11 7 L13 7 L13 14 L11 14 Z M11 15.5 L13 15.5 L13 17.5 L11 17.5 Z",
        "openNew": "M5 5 L11 5 L11 7 L7 7 L7 17 L17 17 L17 13 L19 13 L19 19 L5 19 Z M13 5 L19 5 L19 11 L17 11 L17 8.4 L10.7 14.7 L9.3 13.3 L15.6 7 L13 7 Z",
        "more": "M10.5 5 A1.5 1.5 0 1 0 13.5 5 A1.5 1.5 0 1 0 10.5 5 Z M10.5 12 A1.5 1.5 0 1 0 13.5 12 A1.5 1.5 0 1 0 10.5 12 Z M10.5 19 A1.5 1.5 0 1 0 13.5 19 A1.5 1.5 0 1 0 10.5 19 Z",
        "back": "M20 11 L7.8 11 L13.4 5.4 L12 4 L4 12 L12 20 L13.4 18.6 L7.8 13 L20 13 Z"
    })

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        scale: glyph.size / 24
        transformOrigin: Item.TopLeft
        antialiasing: true
        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillColor: glyph.color
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: glyph.paths[glyph.name] || "" }
        }
    }
}
