import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Wendrake

// The home route until the full home page arrives: the connect button alone, on the page's
// glow that turns light while the connection is live.
Rectangle {
    id: page
    objectName: "homeButtonPage"
    property var routeInfo: ({})
    property QtObject container: null
    property AppRouter router: null

    color: "#101217"
    clip: true

    TovrelButtonModel {
        id: buttonModel
        objectName: "homeButtonModel"
        container: page.container
    }

    readonly property bool live: buttonModel.look === "connected" || buttonModel.look === "hotReloading"
    property real wide: live ? 1 : 0
    Behavior on wide { NumberAnimation { duration: 900; easing.type: Easing.InOutQuad } }

    Shape {
        id: glow
        anchors.fill: parent
        readonly property real shorter: Math.min(width, height)
        readonly property real radius: shorter * (0.55 + 0.5 * page.wide)
        readonly property real cy: height / 2 - 0.2 * height / 2
        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillGradient: RadialGradient {
                centerX: glow.width / 2
                centerY: glow.cy
                centerRadius: Math.max(1, glow.radius)
                focalX: centerX
                focalY: centerY
                focalRadius: 0
                GradientStop { position: 0; color: "#F5F1E8" }
                GradientStop { position: 0.02 + 0.34 * page.wide; color: "#F5F1E8" }
                GradientStop { position: 0.52 + 0.1 * page.wide; color: page.wide > 0.5 ? "#D9D3C4" : "#6F727E" }
                GradientStop { position: 0.8 + 0.1 * page.wide; color: page.wide > 0.5 ? "#6F727E" : "#101217" }
                GradientStop { position: 1; color: page.wide > 0.5 ? "#23262E" : "#101217" }
            }
            PathSvg { path: "M0 0 H" + glow.width + " V" + glow.height + " H0 Z" }
        }
    }

    TovrelConnectionButton {
        anchors.centerIn: parent
        model: buttonModel
        size: page.width >= 420 ? 200 : 180
    }
}
