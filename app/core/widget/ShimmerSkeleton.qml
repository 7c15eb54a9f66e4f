import QtQuick
import QtQuick.Controls.Material
import Wendrake

// The placeholder with a highlight that sweeps across it once a second, driven by the ambient
// clock; a still placeholder while ambient motion is off.
AmbientLoop {
    id: shimmer
    property real boxWidth: 48
    property real boxHeight: 16

    period: 1
    implicitWidth: boxWidth
    implicitHeight: boxHeight

    still: Component {
        Skeleton {
            boxWidth: shimmer.boxWidth
            boxHeight: shimmer.boxHeight
        }
    }

    loopForm: Component {
        Item {
            objectName: "shimmer"
            implicitWidth: shimmer.boxWidth
            implicitHeight: shimmer.boxHeight
            // One layer: the sweep repaints this texture only. The software renderer draws no
            // layers, and repaints only what changed anyway.
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software

            Skeleton {
                id: base
                anchors.fill: parent
                boxWidth: shimmer.boxWidth
                boxHeight: shimmer.boxHeight
            }
            Item {
                anchors.centerIn: parent
                width: shimmer.boxWidth
                height: shimmer.boxHeight
                clip: true

                Rectangle {
                    id: band
                    readonly property real span: shimmer.boxWidth + shimmer.boxHeight * 2
                    width: shimmer.boxHeight * 2
                    height: span
                    // 45 degrees across the box, moved by the loop's phase.
                    rotation: 45
                    x: -width + shimmer.phase * (shimmer.boxWidth + width)
                    y: (shimmer.boxHeight - height) / 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "transparent" }
                        GradientStop { position: 0.5; color: Qt.rgba(shimmer.Material.accentColor.r, shimmer.Material.accentColor.g, shimmer.Material.accentColor.b, 0.35) }
                        GradientStop { position: 1.0; color: "transparent" }
                    }
                }
            }
        }
    }
}
