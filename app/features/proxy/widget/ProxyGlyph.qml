import QtQuick
import QtQuick.Shapes

// A filled symbol of our own 24 × 24 set, by name, drawn at `size`.
Item {
    id: glyph

    property string name
    property color color: "black"
    property real size: 24

    readonly property var paths: ({
        "close": "M19 6.4L17.6 5 12 10.6 6.4 5 5 6.4 10.6 12 5 17.6 6.4 19 12 13.4 17.6 19 19 17.6 13.4 12z",
        "check": "M9 16.2L4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z",
        "bolt": "M13 2L4 14h7l-1 8 9-12h-7z",
        "moon": "M12 3a9 9 0 1 0 9 9 7 7 0 0 1-9-9z",
        "search": "M10 3a7 7 0 1 0 4.3 12.5l5.3 5.3 1.4-1.4-5.3-5.3A7 7 0 0 0 10 3zm0 2a5 5 0 1 1 0 10 5 5 0 0 1 0-10z",
        "sync": "M12 4V1L8 5l4 4V6a6 6 0 1 1-6 6H4a8 8 0 1 0 8-8z",
        "refresh": "M12 4V1L8 5l4 4V6a6 6 0 1 1-6 6H4a8 8 0 1 0 8-8z",
        "pin": "M16 3H8v2h1v6l-3 3v2h5v5l1 1 1-1v-5h5v-2l-3-3V5h1z",
        "filter": "M3 5h18l-7 8v6l-4 2v-8z",
        "globe": "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 2c.9 0 2.3 2.6 2.7 7H9.3C9.7 6.6 11.1 4 12 4zM4.1 13h3.2c.1 2.4.6 4.6 1.4 6.1A8 8 0 0 1 4.1 13zm3.2-2H4.1a8 8 0 0 1 4.6-6.1c-.8 1.5-1.3 3.7-1.4 6.1zm2 2h5.4c-.4 4.4-1.8 7-2.7 7s-2.3-2.6-2.7-7zm7.4 0h3.2a8 8 0 0 1-4.6 6.1c.8-1.5 1.3-3.7 1.4-6.1zm0-2c-.1-2.4-.6-4.6-1.4-6.1a8 8 0 0 1 4.6 6.1z",
        "speed": "M12 4a10 10 0 0 0-8.7 15h17.4A10 10 0 0 0 12 4zm0 2a8 8 0 0 1 7.4 11H4.6A8 8 0 0 1 12 6zm4.6 2.2L11.3 13a1.6 1.6 0 1 0 2.2 1.3z",
        "sort": "M3 6h18v2H3zm0 5h12v2H3zm0 5h6v2H3z",
        "more": "M10.5 4h3v3h-3zm0 6.5h3v3h-3zm0 6.5h3v3h-3z",
        "checklist": "M3 5h2v2H3zm4 0h14v2H7zM3 11h2v2H3zm4 0h14v2H7zM3 17h2v2H3zm4 0h14v2H7z",
        "tune": "M3 6h10v2H3zm14 0h4v2h-4zm-3-2h2v6h-2zM3 16h4v2H3zm8 0h10v2H11zm-3-2h2v6H8z",
        "error": "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 2a8 8 0 1 1 0 16 8 8 0 0 1 0-16zm-1 3h2v6h-2zm0 8h2v2h-2z",
        "all": "M7 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zm0 2a2 2 0 1 1 0 4 2 2 0 0 1 0-4zm10-2a4 4 0 1 0 0 8 4 4 0 0 0 0-8zm0 2a2 2 0 1 1 0 4 2 2 0 0 1 0-4z",
        "expandMore": "M7.4 8.6L12 13.2l4.6-4.6L18 10l-6 6-6-6z",
        "expandLess": "M7.4 15.4L12 10.8l4.6 4.6L18 14l-6-6-6 6z",
        "arrowUp": "M11 20V8.8l-4.6 4.6L5 12l7-7 7 7-1.4 1.4L13 8.8V20z",
        "arrowDown": "M13 4v11.2l4.6-4.6L19 12l-7 7-7-7 1.4-1.4L11 15.2V4z",
        "lockOpen": "M12 17a2 2 0 1 0 0-4 2 2 0 0 0 0 4zm6-9h-1V6a5 5 0 0 0-10 0h1.9a3.1 3.1 0 0 1 6.2 0v2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V10a2 2 0 0 0-2-2zm0 12H6V10h12z",
        "checkCircle": "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm-1.5 14.5L6 12l1.4-1.4 3.1 3.1 6.1-6.1L18 9z",
        "timer": "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zm0 2a7 7 0 1 1 0 14 7 7 0 0 1 0-14zm-1 2h2v6h-2z",
        "dropDown": "M7 10l5 5 5-5z",
        "help": "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm1 17h-2v-2h2zm2.1-7.7l-.9.9c-.7.7-1.2 1.3-1.2 2.8h-2v-.5c0-1.1.4-2.1 1.2-2.8l1.2-1.3A2 2 0 1 0 10 9H8a4 4 0 1 1 7.1 2.3z",
        "place": "M12 2a7 7 0 0 0-7 7c0 5.2 7 13 7 13s7-7.8 7-13a7 7 0 0 0-7-7zm0 9.5a2.5 2.5 0 1 1 0-5 2.5 2.5 0 0 1 0 5z",
        "upDown": "M8 3l-4 4h3v7h2V7h3zm8 18l4-4h-3v-7h-2v7h-3z",
        "sweep": "M3 19h10v2H3zm13.6-16.4l1.4 1.4-4.5 4.5 1.4 1.4-5.6 5.6-4.2-4.2 5.6-5.6 1.4 1.4z",
        "share": "M18 16a3 3 0 0 0-2.2 1l-7-4.1a3 3 0 0 0 0-1.8l7-4A3 3 0 1 0 15 5c0 .3 0 .6.1.9l-7 4a3 3 0 1 0 0 4.2l7 4.1A3 3 0 1 0 18 16z",
        "edit": "M3 17.2V21h3.8L17.8 9.9l-3.8-3.8zM20.7 7a1 1 0 0 0 0-1.4l-2.3-2.3a1 1 0 0 0-1.4 0l-1.8 1.8 3.8 3.8z",
        "copy": "M16 1H4a2 2 0 0 0-2 2v14h2V3h12zm3 4H8a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2V7a2 2 0 0 0-2-2zm0 16H8V7h11z",
        "server": "M4 3h16v7H4zm2 2v3h2V5zM4 14h16v7H4zm2 2v3h2v-3z",
        "business": "M12 7V3H2v18h20V7zM6 19H4v-2h2zm0-4H4v-2h2zm0-4H4V9h2zm0-4H4V5h2zm4 12H8v-2h2zm0-4H8v-2h2zm0-4H8V9h2zm0-4H8V5h2zm10 12h-8v-2h2v-2h-2v-2h2v-2h-2V9h8z",
        "tag": "M21.4 11.6l-9-9A2 2 0 0 0 11 2H4a2 2 0 0 0-2 2v7a2 2 0 0 0 .6 1.4l9 9a2 2 0 0 0 2.8 0l7-7a2 2 0 0 0 0-2.8zM6.5 8A1.5 1.5 0 1 1 8 6.5 1.5 1.5 0 0 1 6.5 8z",
        "flag": "M14.4 6L14 4H5v17h2v-7h5.6l.4 2h7V6z"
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
