import QtQuick
import Wendrake

// The 40 × 40 slot before a proxy's name: its exit country in the form the row's state asks
// for (reconnecting, flag, cached, empty, bone).
Item {
    id: slot
    property ProxyTileState tile
    readonly property bool still: !tile || !tile.waiting || tile.quiet || AmbientGates.reduceAnimations
    readonly property color surfaceTint: Theme.theme.colorScheme.onSurface

    implicitWidth: 40
    implicitHeight: 40

    Component {
        id: flagView
        IPCountryFlag {
            size: 40
            radius: 8
            countryCode: slot.tile ? slot.tile.countryCode : ""
            organisation: slot.tile ? slot.tile.org : ""
        }
    }

    Loader {
        id: body
        objectName: "flagSlot"
        anchors.fill: parent
        sourceComponent: {
            switch (slot.tile ? slot.tile.slotState : "bone") {
            case "reconnecting": return reconnecting
            case "flag": return live
            case "cached": return cached
            case "empty": return empty
            default: return bone
            }
        }
        // A new form fades in, unless quiet.
        onLoaded: if (slot.tile && !slot.tile.quiet) fadeIn.restart()
        NumberAnimation on opacity { id: fadeIn; from: 0; to: 1; duration: 300; running: false }
    }

    Component {
        id: reconnecting
        Item {
            Loader { anchors.fill: parent; sourceComponent: flagView; opacity: 0.45 }
            MarkBadge {
                grow: 1.3
                color: slot.tile ? slot.tile.waitingColor : "orange"
                quiet: slot.tile ? slot.tile.quiet : true
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
        }
    }
    Component {
        id: live
        Item {
            id: arrival
            readonly property bool play: slot.tile && slot.tile.fresh && !slot.tile.quiet
            Rectangle {
                id: ring
                anchors.centerIn: parent
                width: 32
                height: 32
                radius: 16
                color: "transparent"
                border.width: 2
                border.color: "#8BC34A"
                opacity: 0
                visible: arrival.play
            }
            Loader { id: theFlag; anchors.fill: parent; sourceComponent: flagView }
            ParallelAnimation {
                running: arrival.play
                NumberAnimation { target: ring; property: "scale"; from: 1; to: 1.7; duration: 700; easing.type: Easing.OutQuad }
                NumberAnimation { target: ring; property: "opacity"; from: 1; to: 0; duration: 700 }
                NumberAnimation { target: theFlag; property: "scale"; from: 0.4; to: 1; duration: 500; easing.type: Easing.OutBack }
                NumberAnimation { target: theFlag; property: "opacity"; from: 0; to: 1; duration: 200 }
            }
        }
    }
    Component {
        id: cached
        Item {
            Loader { anchors.fill: parent; sourceComponent: flagView; opacity: 0.35 }
            Loader {
                active: !slot.still
                anchors.centerIn: parent
                width: 32
                height: 32
                sourceComponent: WaitingShimmer {
                    color: Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                                   Theme.theme.colorScheme.primary.b, 0.5)
                }
            }
        }
    }
    Component {
        id: empty
        Item {
            Rectangle {
                anchors.centerIn: parent
                width: 32; height: 32; radius: 8
                color: Qt.rgba(slot.surfaceTint.r, slot.surfaceTint.g, slot.surfaceTint.b, 0.07)
            }
        }
    }
    Component {
        id: bone
        Item {
            Loader {
                anchors.centerIn: parent
                width: 32
                height: 32
                sourceComponent: slot.still ? plainSquare : pulsingSquare
            }
        }
    }
    Component {
        id: plainSquare
        Rectangle {
            radius: 8
            color: Qt.rgba(slot.surfaceTint.r, slot.surfaceTint.g, slot.surfaceTint.b, 0.12)
        }
    }
    Component {
        id: pulsingSquare
        WaitingShimmer {
            pulse: true
            color: Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                           Theme.theme.colorScheme.primary.b, 0.45)
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(slot.surfaceTint.r, slot.surfaceTint.g, slot.surfaceTint.b, 0.12)
            }
        }
    }
}
