import QtQuick
import Wendrake

// The share of a subscription's traffic used: a 6 px bar with round ends.
Rectangle {
    id: bar
    objectName: "trafficBar"
    property real ratio: 0

    implicitHeight: 6
    radius: 16
    color: Theme.theme.colorScheme.surfaceContainerHighest
    Rectangle {
        objectName: "trafficBarFill"
        height: parent.height
        width: parent.width * Math.max(0, Math.min(1, bar.ratio))
        radius: 16
        color: Theme.theme.colorScheme.primary
    }
}
