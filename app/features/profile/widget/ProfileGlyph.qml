import QtQuick
import QtQuick.Shapes

// A line symbol of our own 24 × 24 set, by name, drawn at `size` in `color`.
Item {
    id: glyph

    property string name
    property color color: "black"
    property real size: 24
    property real weight: 2

    readonly property var paths: ({
        "paste": "M9 3h6v3H9z M7 4.5H5V21h14V4.5h-2",
        "document": "M6 2h8l5 5v15H6z M14 2v5h5 M9 13h6 M9 17h6",
        "plus": "M12 5v14 M5 12h14",
        "help": "M2 12a10 10 0 1 0 20 0a10 10 0 1 0 -20 0 M9.5 9.5a2.5 2.5 0 1 1 3.6 2.2c-.7.4-1.1 1-1.1 1.8v.5 M12 17.2v.3",
        "refresh": "M20 12a8 8 0 1 1 -2.4 -5.7 M20 4v5h-5",
        "close": "M6 6l12 12 M18 6L6 18",
        "server": "M4 4h16v6H4z M4 14h16v6H4z M8 7h.01 M8 17h.01",
        "linkOff": "M9 7H7a5 5 0 0 0 0 10h2 M15 7h2a5 5 0 0 1 2 9.6 M8 12h3 M3 3l18 18",
        "doNotEnter": "M2 12a10 10 0 1 0 20 0a10 10 0 1 0 -20 0 M7 12h10",
        "hourglass": "M7 2h10v4l-5 6 5 6v4H7v-4l5 -6 -5 -6z",
        "report": "M8 2h8l6 6v8l-6 6H8l-6 -6V8z M12 7v6 M12 16.5v.5",
        "box": "M3 7l9 -4 9 4v10l-9 4 -9 -4z M3 7l9 4 9 -4 M12 11v10",
        "wifiOff": "M2 8.5a15 15 0 0 1 20 0 M5 12a10 10 0 0 1 14 0 M8.5 15.5a5 5 0 0 1 7 0 M12 19h.01 M3 3l18 18",
        "globeSearch": "M2 10a8 8 0 1 0 16 0a8 8 0 1 0 -16 0 M2 10h16 M10 2c2.5 2.5 2.5 13.5 0 16 M10 2c-2.5 2.5 -2.5 13.5 0 16 M16 16l5 5",
        "shieldCross": "M12 2l8 3v6c0 5 -3.5 9 -8 11c-4.5 -2 -8 -6 -8 -11V5z M9 9l6 6 M15 9l-6 6",
        "blocked": "M2 12a10 10 0 1 0 20 0a10 10 0 1 0 -20 0 M5 5l14 14",
        "noEncryption": "M5 11h14v10H5z M8 11V7a4 4 0 0 1 8 0v4 M3 3l18 18",
        "cloudOff": "M7 18h10a4 4 0 0 0 .5 -8A6 6 0 0 0 6.2 9.2A4.5 4.5 0 0 0 7 18z M3 3l18 18",
        "timerOff": "M4 14a8 8 0 1 0 16 0a8 8 0 1 0 -16 0 M12 14v-4 M9 2h6 M3 3l18 18",
        "errorOutline": "M2 12a10 10 0 1 0 20 0a10 10 0 1 0 -20 0 M12 7v6 M12 16.5v.5",
        "phone": "M7 2h10v20H7z M11 18h2",
        "globe": "M2 12a10 10 0 1 0 20 0a10 10 0 1 0 -20 0 M2 12h20 M12 2c3 3 3 17 0 20 M12 2c-3 3 -3 17 0 20",
        "ticket": "M3 7h18v3a2 2 0 0 0 0 4v3H3v-3a2 2 0 0 0 0 -4z M14 7v10",
        "bulb": "M9 18h6 M10 21h4 M12 3a6 6 0 0 0 -3.5 10.9c.6 .5 1 1.2 1 2.1h5c0 -.9 .4 -1.6 1 -2.1A6 6 0 0 0 12 3z",
        "code": "M8 7l-5 5 5 5 M16 7l5 5 -5 5",
        "chevronDown": "M6 9l6 6 6 -6",
        "copy": "M9 9h11v11H9z M5 15H4V4h11v1",
        "check": "M5 12l5 5 9 -10"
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
            strokeWidth: glyph.weight
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph.paths[glyph.name] || "" }
        }
    }
}
