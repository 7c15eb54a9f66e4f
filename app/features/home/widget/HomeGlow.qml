import QtQuick
import QtQuick.Shapes

// The home page's background: a radial glow above the middle of the near-black page, narrow and
// dark in every look but the live ones, wide and warm-light in those; the change takes 900 ms.
Rectangle {
    id: glow
    property bool live: false
    property real wide: live ? 1 : 0
    Behavior on wide { NumberAnimation { duration: 900; easing.type: Easing.InOutQuad } }

    color: "#101217"
    clip: true

    Shape {
        id: shape
        anchors.fill: parent
        readonly property real shorter: Math.min(width, height)
        readonly property real radius: shorter * (0.55 + 0.5 * glow.wide)
        readonly property real cy: height / 2 - 0.2 * height / 2
        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillGradient: RadialGradient {
                centerX: shape.width / 2
                centerY: shape.cy
                centerRadius: Math.max(1, shape.radius)
                focalX: centerX
                focalY: centerY
                focalRadius: 0
                GradientStop { position: 0; color: "#F5F1E8" }
                GradientStop { position: 0.02 + 0.34 * glow.wide; color: "#F5F1E8" }
                GradientStop { position: 0.52 + 0.1 * glow.wide; color: glow.wide > 0.5 ? "#D9D3C4" : "#6F727E" }
                GradientStop { position: 0.8 + 0.1 * glow.wide; color: glow.wide > 0.5 ? "#6F727E" : "#101217" }
                GradientStop { position: 1; color: glow.wide > 0.5 ? "#23262E" : "#101217" }
            }
            PathSvg { path: "M0 0 H" + shape.width + " V" + shape.height + " H0 Z" }
        }
    }
}
