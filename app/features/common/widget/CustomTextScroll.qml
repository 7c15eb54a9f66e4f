import QtQuick
import QtQuick.Controls
import Wendrake

// One line of text that, when it does not fit, scrolls to its end and back on the ambient clock:
// 2 s still, 30 px/s, 2 s still at each end. A text that fits stands still.
Item {
    id: scroller
    property string text: ""
    property font font
    property color color: Theme.theme.colorScheme.onSurface

    readonly property real overflow: Math.max(0, label.implicitWidth - width)
    // The clock's phase when the loop began, so that the first movement waits its 2 s.
    property real phase0: 0
    property bool anchored: false
    onOverflowChanged: anchored = false
    implicitWidth: label.implicitWidth
    implicitHeight: metrics.height
    clip: true

    TextMetrics {
        id: metrics
        font: scroller.font
        text: scroller.text
    }
    AmbientLoopRunner {
        id: loop
        period: TextScrollSupport.period(scroller.overflow)
        running: scroller.overflow > 0 && AmbientGates.ambientMotion && AmbientGates.appSeen
        onRunningChanged: scroller.anchored = false
        onPhaseChanged: {
            if (!scroller.anchored) {
                scroller.phase0 = phase
                scroller.anchored = true
            }
        }
    }
    Label {
        id: label
        y: (scroller.height - height) / 2
        x: loop.running && scroller.anchored
           ? -TextScrollSupport.offset(((loop.phase - scroller.phase0 + 1) % 1) * loop.period, scroller.overflow) : 0
        text: scroller.text
        font: scroller.font
        color: scroller.color
        wrapMode: Text.NoWrap
        LayoutMirroring.enabled: false
        horizontalAlignment: Text.AlignLeft
    }
}
