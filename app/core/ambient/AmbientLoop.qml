import QtQuick
import Wendrake

// A looping decoration: while in motion, `loopForm` is built once and follows `phase` (0..1 over
// `period` seconds, in step with every loop of that period); otherwise `still` is shown.
AmbientMotionBuilder {
    id: ambientLoop

    property real period: 1
    property Component loopForm
    readonly property real phase: item && item.runnerPhase !== undefined ? item.runnerPhase : 0

    moving: Component {
        Item {
            readonly property real runnerPhase: runner.phase
            implicitWidth: body.implicitWidth
            implicitHeight: body.implicitHeight

            AmbientLoopRunner {
                id: runner
                period: ambientLoop.period
                running: ambientLoop.inMotion
            }
            Loader {
                id: body
                anchors.fill: parent
                sourceComponent: ambientLoop.loopForm
            }
        }
    }
}
