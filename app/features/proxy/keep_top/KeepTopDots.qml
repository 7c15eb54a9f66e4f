import QtQuick
import Wendrake

// A row of up to 16 dots of which the kept ones light up one after another when first shown,
// and "+<n>" for the rest; working ones shimmer instead (unless motion is reduced).
Row {
    id: dots
    property int kept: 0
    property int total: 0
    property bool shimmer: false
    readonly property var shape: KeepTopSupport.dots(kept, total)
    readonly property color accent: Theme.theme.colorScheme.primary
    readonly property color outline: Theme.theme.colorScheme.outline
    property real progress: 1
    spacing: 5
    height: 18
    LayoutMirroring.enabled: false

    NumberAnimation on progress { id: light; from: 0; to: 1; duration: 1100; running: true }
    onKeptChanged: light.restart()

    AmbientLoop {
        id: wave
        width: 0; height: 0
        period: 1.4
        animationsEnabled: dots.shimmer && AmbientGates.appSeen
        still: Component { Item {} }
        loopForm: Component { Item {} }
    }

    Repeater {
        model: dots.shape.dots
        delegate: Rectangle {
            required property int index
            readonly property bool lit: index < dots.shape.lit
            readonly property real start: 0.6 * index / Math.max(1, dots.shape.lit)
            readonly property real t: Math.max(0, Math.min(1, (dots.progress - start) / 0.4))
            readonly property real wavePart: dots.shimmer && wave.inMotion
                                             ? 0.5 + 0.5 * Math.cos(2 * Math.PI * (wave.phase - index / Math.max(1, dots.shape.dots)))
                                             : 1
            width: 10
            height: 10
            radius: 5
            y: 4
            scale: lit ? 0.6 + 0.4 * t : 0.8
            opacity: lit ? 0.55 + 0.45 * wavePart : 0.6
            color: lit ? Qt.tint(dots.outline, Qt.rgba(dots.accent.r, dots.accent.g, dots.accent.b, t)) : dots.outline
            Behavior on color { ColorAnimation { duration: 220 } }
        }
    }
    Rectangle {
        visible: dots.shape.more !== ""
        anchors.verticalCenter: parent.verticalCenter
        width: moreText.implicitWidth + 10
        height: 18
        radius: 9
        color: Qt.rgba(dots.outline.r, dots.outline.g, dots.outline.b, 0.2)
        Text {
            id: moreText
            anchors.centerIn: parent
            text: dots.shape.more
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
    }
}
