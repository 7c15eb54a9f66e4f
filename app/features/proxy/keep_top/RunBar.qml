import QtQuick
import QtQuick.Controls
import Wendrake

// An 8-pixel bar of how many proxies run out of all, with the keep target behind; while the
// core tests, the tested share and the working share; busy: an indeterminate bar.
Item {
    id: bar
    property real topShare: 0
    property real runningShare: 0
    property bool busy: false
    property bool tally: false
    property real testedShare: 0
    property real answeringShare: 0
    property color green: "green"
    readonly property color accent: Theme.theme.colorScheme.primary
    readonly property color ink: Theme.theme.colorScheme.onSurface

    implicitHeight: 8
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Qt.rgba(bar.ink.r, bar.ink.g, bar.ink.b, 0.08)
    }
    ProgressBar {
        visible: bar.busy
        anchors.fill: parent
        indeterminate: true
    }
    Rectangle {
        visible: !bar.busy
        height: parent.height
        radius: 4
        width: parent.width * (bar.tally ? bar.testedShare : bar.topShare)
        color: bar.tally ? Qt.rgba(Theme.theme.colorScheme.error.r, Theme.theme.colorScheme.error.g,
                                   Theme.theme.colorScheme.error.b, 0.55)
                         : Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0.28)
        Behavior on width { enabled: !bar.tally; NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
    }
    Rectangle {
        visible: !bar.busy
        height: parent.height
        radius: 4
        width: parent.width * (bar.tally ? bar.answeringShare : bar.runningShare)
        color: bar.tally ? bar.green : bar.accent
        Behavior on width { enabled: !bar.tally; NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
    }
}
