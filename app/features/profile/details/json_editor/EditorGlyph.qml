import QtQuick
import QtQuick.Shapes

// The editor's own small marks on a 24 × 24 grid, by name, drawn at `size`.
Item {
    id: glyph

    property string name
    property color color: "black"
    property real size: 16

    // A function rather than a map held by every glyph: rows make many of them.
    function pathOf(name) {
        switch (name) {
        case "caretRight": return "M9 6 L16 12 L9 18 Z"
        case "caretDown": return "M6 9 L18 9 L12 16 Z"
        case "more": return "M10 4 h4 v4 h-4 Z M10 10 h4 v4 h-4 Z M10 16 h4 v4 h-4 Z"
        case "search": return "M10 3 a7 7 0 1 0 0.01 0 Z M10 5.5 a4.5 4.5 0 1 1 -0.01 0 Z M14.5 16.3 L16.3 14.5 L21.5 19.7 L19.7 21.5 Z"
        case "down": return "M11 4 h2 v11 l4 -4 l1.4 1.4 L12 19 L5.6 12.4 L7 11 l4 4 Z"
        case "up": return "M11 20 h2 V9 l4 4 l1.4 -1.4 L12 5 L5.6 11.6 L7 13 l4 -4 Z"
        case "expand": return "M12 3 L18 9 H6 Z M12 21 L6 15 H18 Z M5 11 h14 v2 H5 Z"
        case "collapse": return "M6 3 H18 L12 9 Z M18 21 H6 L12 15 Z M5 11 h14 v2 H5 Z"
        case "copy": return "M8 2 h11 a1 1 0 0 1 1 1 v13 h-2 V4 H8 Z M4 6 h11 a1 1 0 0 1 1 1 v14 a1 1 0 0 1 -1 1 H4 a1 1 0 0 1 -1 -1 V7 a1 1 0 0 1 1 -1 Z M5 8 v12 h9 V8 Z"
        case "format": return "M3 4 h18 v2 H3 Z M7 9 h14 v2 H7 Z M7 14 h14 v2 H7 Z M3 19 h18 v2 H3 Z"
        case "dropDown": return "M7 10 L17 10 L12 15 Z"
        case "plus": return "M11 5 h2 v6 h6 v2 h-6 v6 h-2 v-6 H5 v-2 h6 Z"
        case "check": return "M9 16.2 L4.8 12 L3.4 13.4 L9 19 L21 7 L19.6 5.6 Z"
        }
        return ""
    }

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        scale: glyph.size / 24
        transformOrigin: Item.TopLeft
        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillColor: glyph.color
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: glyph.pathOf(glyph.name) }
        }
    }
}
