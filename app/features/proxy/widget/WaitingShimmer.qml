import QtQuick
import Wendrake

// A light sweep across what it covers once every 1.3 s, and with `pulse` the whole rising from
// 55 % to full and back every 1.8 s; nothing moves while ambient motion is off.
Item {
    id: shimmer
    property color color: "white"
    property bool pulse: false
    default property alias content: holder.data

    AmbientLoop {
        id: breath
        anchors.fill: parent
        period: 1.8
        animationsEnabled: shimmer.pulse && AmbientGates.appSeen
        still: Component { Item {} }
        loopForm: Component { Item {} }
    }
    readonly property real pulseOpacity: {
        if (!pulse || !breath.inMotion)
            return 1
        const a = breath.phase * 2 - 1
        const x = 1 - Math.abs(a)
        const e = x < 0.5 ? 2 * x * x : 1 - Math.pow(-2 * x + 2, 2) / 2
        return 0.55 + 0.45 * e
    }

    Item {
        id: holder
        anchors.fill: parent
        opacity: shimmer.pulseOpacity
    }
    AmbientLoop {
        id: sweep
        anchors.fill: parent
        period: 1.3
        clip: true
        still: Component { Item {} }
        loopForm: Component {
            Item {
                clip: true
                Rectangle {
                    width: sweep.width * 0.6
                    height: sweep.height * 2
                    y: -sweep.height / 2
                    x: -width + (sweep.width + width) * sweep.phase
                    rotation: 0.6 * 180 / Math.PI
                    opacity: shimmer.pulseOpacity
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 0.5; color: shimmer.color }
                        GradientStop { position: 1; color: "transparent" }
                    }
                }
            }
        }
    }
}
