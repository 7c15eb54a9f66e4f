import QtQuick
import QtQuick.Shapes
import Wendrake

// The keep-tags dialog's symbols: our own drawings on the proxy symbols' 24 × 24 grid, and the
// proxy symbols themselves for every other name.
Item {
    id: glyph
    property string name
    property color color: "black"
    property real size: 24

    readonly property var paths: ({
        "sun": "M12 7a5 5 0 1 0 0 10 5 5 0 0 0 0-10zM11 1h2v3h-2zm0 19h2v3h-2zM1 11h3v2H1zm19 0h3v2h-3zM4.2 5.6l1.4-1.4 2.1 2.1-1.4 1.4zm12.1 12.1l1.4-1.4 2.1 2.1-1.4 1.4zM4.2 18.4l2.1-2.1 1.4 1.4-2.1 2.1zM16.3 6.3l2.1-2.1 1.4 1.4-2.1 2.1z",
        "cloudOff": "M3.3 2.3L2 3.6l3 3A6 6 0 0 0 6 18h11.4l2 2 1.3-1.3zM8.5 10L16 17.5H6a4 4 0 0 1-.3-8zM19.4 10A7 7 0 0 0 8.3 5.5l1.5 1.5A5 5 0 0 1 17.5 11v1h1.5a3 3 0 0 1 1.8 5.4l1.4 1.4A5 5 0 0 0 19.4 10z",
        "power": "M11 3h2v10h-2zm5.6 2.4l1.4-1.4A9 9 0 1 1 6 4l1.4 1.4a7 7 0 1 0 9.2 0z",
        "signalBars": "M3 17h3v4H3zm5-4h3v8H8zm5-4h3v12h-3zm5-5h3v17h-3z",
        "network": "M10 2h4v4h-1v3h6v4h1v4h-4v-4h1v-2h-10v2h1v4H4v-4h1v-4h6V6h-1z",
        "numbered": "M3 5h2v4H4V6H3zm5 0h13v2H8zM3 11h3v1l-2 2h2v1H3v-1l2-2H3zm5 1h13v2H8zm-5 5h3v4H3v-1h2v-.5H4v-1h1V18H3zm5 1h13v2H8z",
        "circle": "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 2a8 8 0 1 1 0 16 8 8 0 0 1 0-16z",
        "clearAll": "M5 13h14v-2H5zm-2 4h14v-2H3zM7 7v2h14V7z"
    })
    readonly property bool own: paths[name] !== undefined

    implicitWidth: size
    implicitHeight: size

    Shape {
        visible: glyph.own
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
    ProxyGlyph {
        visible: !glyph.own
        name: glyph.own ? "" : glyph.name
        size: glyph.size
        color: glyph.color
    }
}
