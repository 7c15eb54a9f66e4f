import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Wendrake

// The large round connect button: its look, label, hint and tap follow the connection status
// through `model`. The control is a square of 2.1 × size (room for the rays) with the label and
// the hint below it.
Item {
    id: control
    objectName: "tovrelConnectionButton"

    required property TovrelButtonModel model
    property real size: 200

    readonly property real square: 2.1 * size
    readonly property color navy: "#1C2B4A"
    readonly property color amber: "#D9A93A"
    readonly property bool motion: control.model.rays && !control.model.reduceAnimations
                                   && AmbientGates.ambientMotion && AmbientGates.appSeen
    // The pulse's strength; full and steady whenever it does not move.
    readonly property real glow: motion ? control.model.glowStrength(pulse.phase) : 1

    implicitWidth: square
    implicitHeight: square + texts.implicitHeight

    AmbientLoopRunner {
        id: spin
        period: 28
        running: control.motion
    }
    AmbientLoopRunner {
        id: pulse
        period: 5.2
        running: control.motion
    }
    AmbientLoopRunner {
        id: busy
        period: 1.4
        running: control.model.spinning && AmbientGates.appSeen
    }

    Item {
        id: stage
        width: control.square
        height: control.square
        anchors.horizontalCenter: parent.horizontalCenter

        // The rays behind the button.
        Shape {
            id: rays
            objectName: "tovrelRays"
            anchors.fill: parent
            visible: control.model.rays
            rotation: spin.phase * 360
            readonly property real inner: control.size / 2 + 4
            readonly property real outer: control.square / 2
            ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: RadialGradient {
                    centerX: rays.outer
                    centerY: rays.outer
                    centerRadius: rays.outer
                    focalX: rays.outer
                    focalY: rays.outer
                    focalRadius: rays.inner
                    GradientStop { position: 0; color: Qt.rgba(0.851, 0.663, 0.227, 0) }
                    GradientStop { position: 4 / (rays.outer - rays.inner); color: Qt.rgba(0.851, 0.663, 0.227, 0.38) }
                    GradientStop { position: 0.45; color: Qt.rgba(0.851, 0.663, 0.227, 0.34) }
                    GradientStop { position: 1; color: Qt.rgba(0.851, 0.663, 0.227, 0) }
                }
                PathSvg { path: control.model.raysPath(rays.inner, rays.outer) }
            }
        }

        // The pulsing glow ring: a soft amber halo and a thin amber border.
        Shape {
            id: halo
            anchors.centerIn: parent
            visible: control.model.rays
            readonly property real ring: (control.size + 32) / 2
            width: 2 * (ring + 56)
            height: width
            opacity: 0.32 * control.glow
            ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: RadialGradient {
                    centerX: halo.width / 2
                    centerY: halo.height / 2
                    centerRadius: halo.width / 2
                    focalX: centerX
                    focalY: centerY
                    focalRadius: 0
                    GradientStop { position: 0; color: Qt.rgba(0.851, 0.663, 0.227, 0) }
                    GradientStop { position: (halo.ring - 12) / (halo.width / 2); color: Qt.rgba(0.851, 0.663, 0.227, 0) }
                    GradientStop { position: (halo.ring + 12) / (halo.width / 2); color: Qt.rgba(0.851, 0.663, 0.227, 1) }
                    GradientStop { position: 1; color: Qt.rgba(0.851, 0.663, 0.227, 0) }
                }
                PathAngleArc {
                    centerX: halo.width / 2
                    centerY: halo.height / 2
                    radiusX: halo.width / 2
                    radiusY: halo.height / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        Rectangle {
            objectName: "tovrelGlow"
            anchors.centerIn: parent
            visible: control.model.rays
            width: control.size + 32
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(0.851, 0.663, 0.227, 0.6 * control.glow)
        }

        // The spinner ring of the busy looks.
        Shape {
            id: spinner
            objectName: "tovrelSpinner"
            anchors.centerIn: parent
            width: control.size + 12
            height: width
            visible: control.model.spinning
            rotation: busy.phase * 360
            ShapePath {
                strokeColor: control.model.spinnerColor
                strokeWidth: 3
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: spinner.width / 2
                    centerY: spinner.height / 2
                    radiusX: spinner.width / 2 - 1.5
                    radiusY: radiusX
                    startAngle: -90
                    // The arc grows and shrinks as it turns.
                    sweepAngle: 40 + 230 * Math.abs(Math.sin(busy.phase * Math.PI))
                }
            }
        }

        // The red ring of a failure.
        Rectangle {
            objectName: "tovrelRedRing"
            anchors.centerIn: parent
            visible: control.model.redRing
            width: control.size + 12
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(1, 0.271, 0.227, 0.8)
        }

        // The button's shadow, navy at 35 %, softly below it.
        Shape {
            id: shadow
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 5
            width: control.size + 28
            height: width
            ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: RadialGradient {
                    centerX: shadow.width / 2
                    centerY: shadow.height / 2
                    centerRadius: shadow.width / 2
                    focalX: centerX
                    focalY: centerY
                    focalRadius: 0
                    GradientStop { position: 0.8; color: Qt.rgba(0.11, 0.169, 0.29, 0.35) }
                    GradientStop { position: 1; color: Qt.rgba(0.11, 0.169, 0.29, 0) }
                }
                PathAngleArc {
                    centerX: shadow.width / 2
                    centerY: shadow.height / 2
                    radiusX: shadow.width / 2
                    radiusY: shadow.height / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }

        AbstractButton {
            id: button
            objectName: "tovrelButton"
            anchors.centerIn: parent
            width: control.size
            height: control.size
            enabled: control.model.enabled
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: control.model.accessibleName
            onClicked: control.model.tap()

            background: Rectangle {
                radius: width / 2
                color: "white"
                border.width: button.visualFocus ? 3 : 0
                border.color: Theme.theme.colorScheme.primary
            }
            contentItem: Item {
                Image {
                    objectName: "tovrelEmblem"
                    anchors.fill: parent
                    anchors.margins: control.size * 0.13
                    source: "qrc:/qt/qml/Wendrake/assets/images/emblem.png"
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    opacity: control.model.emblemOpacity
                    Behavior on opacity { NumberAnimation { duration: 300 } }
                }
            }
        }
    }

    Column {
        id: texts
        anchors.top: stage.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.max(control.square, implicitWidth)
        spacing: 4

        Label {
            objectName: "tovrelLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: control.model.label
            font.pixelSize: Theme.theme.titleSize
            font.weight: Font.DemiBold
            color: control.model.dark ? "white" : control.navy
        }
        Label {
            id: hint
            objectName: "tovrelHint"
            width: parent.width
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: control.model.hint
            font.pixelSize: Theme.theme.bodySize
            color: control.model.dark ? Qt.rgba(1, 1, 1, 0.78) : Qt.rgba(0.11, 0.169, 0.29, 0.7)
            Accessible.role: control.model.hintTappable ? Accessible.Button : Accessible.StaticText
            Accessible.name: text
            TapHandler {
                enabled: control.model.hintTappable
                onTapped: control.model.showErrorDetails()
            }
            HoverHandler {
                enabled: control.model.hintTappable
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
}
