import QtQuick
import QtQuick.Shapes

// A line symbol of our own, drawn in a 24 × 24 box at `size`; `filled` also fills its shape.
Item {
    id: glyph

    property string name
    property color color: "black"
    property real size: 24
    property bool filled: false
    // More symbols by name, for a view's own set.
    property var extra: ({})

    readonly property string ring: "M12 3 A9 9 0 1 1 11.99 3 Z "
    readonly property var paths: ({
        "add": "M12 5 V19 M5 12 H19",
        "check": "M5 12.5 L10 17.5 L19 7.5",
        "checkCircle": ring + "M8 12.5 L11 15.5 L16.5 9.5",
        "close": "M6 6 L18 18 M18 6 L6 18",
        "copy": "M9 9 H19 V21 H9 Z M5 15 V3 H15",
        "delete": "M4 7 H20 M9 7 V4.5 H15 V7 M6.5 7 L7.5 20 H16.5 L17.5 7 M10 11 V16 M14 11 V16",
        "edit": "M4 20 H8 L19 9 L15 5 L4 16 Z M13 7 L17 11",
        "errorCircle": ring + "M12 7.5 V13 M12 16.5 V16.6",
        "info": ring + "M12 11 V17 M12 7.5 V7.6",
        "more": "M12 5 V5.1 M12 12 V12.1 M12 19 V19.1",
        "pin": "M9 4 H15 M10 4 V10 L7 14 H17 L14 10 V4 M12 14 V20",
        "save": "M12 4 V15 M7 10 L12 15 L17 10 M5 19.5 H19",
        "share": "M20.5 5 A2.5 2.5 0 1 1 20.49 5 Z M8.5 12 A2.5 2.5 0 1 1 8.49 12 Z M20.5 19 A2.5 2.5 0 1 1 20.49 19 Z M8.2 10.8 L15.8 6.2 M8.2 13.2 L15.8 17.8",
        "sort": "M4 7 H20 M4 12 H15 M4 17 H10",
        "sweep": "M3 8 H11 M4.5 8 L5.5 19 H8.5 L9.5 8 M5.5 5.5 H8.5 M14 9 H21 M14 13 H19.5 M14 17 H18",
        "sync": "M19 12 A7 7 0 0 1 6.2 16 M5 12 A7 7 0 0 1 17.8 8 M17.8 4 V8 H13.8 M6.2 20 V16 H10.2",
        "power": "M12 3 V12 M7 6.3 A8 8 0 1 0 17 6.3",
        "wifi": "M2.5 9 A14 14 0 0 1 21.5 9 M5.8 12.5 A9.5 9.5 0 0 1 18.2 12.5 M9 16 A4.8 4.8 0 0 1 15 16 M12 19.5 V19.6",
        "wifiOff": "M3 3 L21 21 M2.5 9 A14 14 0 0 1 8 5.7 M12.5 5 A14 14 0 0 1 21.5 9 M5.8 12.5 A9.5 9.5 0 0 1 10 10.2 M15.5 10.8 A9.5 9.5 0 0 1 18.2 12.5 M9 16 A4.8 4.8 0 0 1 15 16 M12 19.5 V19.6",
        "phone": "M7 2.5 H17 V21.5 H7 Z M10.5 18.5 H13.5",
        "lock": "M6 11 H18 V20 H6 Z M8.5 11 V8 A3.5 3.5 0 0 1 15.5 8 V11",
        "shieldPlus": "M12 3 L19 6 V11 C19 15.5 16 19 12 21 C8 19 5 15.5 5 11 V6 Z M12 9 V15 M9 12 H15",
        "scissors": "M8.5 6.5 A2.5 2.5 0 1 1 8.49 6.5 Z M8.5 17.5 A2.5 2.5 0 1 1 8.49 17.5 Z M8 8.5 L20 17 M8 15.5 L20 7"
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
            strokeColor: glyph.color
            strokeWidth: glyph.name === "more" ? 3 : 2
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            fillColor: glyph.filled ? glyph.color : "transparent"
            PathSvg { path: glyph.extra[glyph.name] || glyph.paths[glyph.name] || "" }
        }
    }
}
