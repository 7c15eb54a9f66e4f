import QtQuick
import Wendrake

// The 40 × 40 slot before a proxy's name: its exit country in the form the row's state asks
// for (reconnecting, flag, cached, empty, bone). The flag is made once with the slot and a form
// change only sets properties: a group event can change every visible row's form in one frame.
Item {
    id: slot
    property ProxyTileState tile
    readonly property string form: tile ? tile.slotState : "bone"
    readonly property bool still: !tile || !tile.waiting || tile.quiet || AmbientGates.reduceAnimations
    readonly property bool showsFlag: form === "reconnecting" || form === "flag" || form === "cached"
    readonly property bool arriving: form === "flag" && tile && tile.fresh && !tile.quiet
    readonly property color surfaceTint: Theme.theme.colorScheme.onSurface

    implicitWidth: 40
    implicitHeight: 40

    // A new form fades in, unless quiet.
    onFormChanged: if (tile && !tile.quiet) fadeIn.restart()

    Item {
        id: body
        objectName: "flagSlot"
        anchors.fill: parent
        NumberAnimation on opacity { id: fadeIn; from: 0; to: 1; duration: 300; running: false }

        Item {
            anchors.fill: parent
            visible: slot.showsFlag
            opacity: slot.form === "reconnecting" ? 0.45 : slot.form === "cached" ? 0.35 : 1
            IPCountryFlag {
                id: theFlag
                size: 40
                radius: 8
                countryCode: slot.showsFlag && slot.tile ? slot.tile.countryCode : ""
                organisation: slot.showsFlag && slot.tile ? slot.tile.org : ""
            }
        }
        // Made only while an address arrives: most slots never play it.
        Loader {
            active: slot.arriving
            anchors.fill: parent
            z: -1
            sourceComponent: Item {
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
                }
                ParallelAnimation {
                    running: true
                    NumberAnimation { target: ring; property: "scale"; from: 1; to: 1.7; duration: 700; easing.type: Easing.OutQuad }
                    NumberAnimation { target: ring; property: "opacity"; from: 1; to: 0; duration: 700 }
                    NumberAnimation { target: theFlag; property: "scale"; from: 0.4; to: 1; duration: 500; easing.type: Easing.OutBack }
                    NumberAnimation { target: theFlag; property: "opacity"; from: 0; to: 1; duration: 200 }
                }
                // Cut short by a new form, the flag still ends whole.
                Component.onDestruction: if (theFlag) { theFlag.scale = 1; theFlag.opacity = 1 }
            }
        }
        Loader {
            active: slot.form === "reconnecting"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            sourceComponent: MarkBadge {
                grow: 1.3
                color: slot.tile ? slot.tile.waitingColor : "orange"
                quiet: slot.tile ? slot.tile.quiet : true
            }
        }
        Loader {
            active: slot.form === "cached" && !slot.still
            anchors.centerIn: parent
            width: 32
            height: 32
            sourceComponent: WaitingShimmer {
                color: Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                               Theme.theme.colorScheme.primary.b, 0.5)
            }
        }
        Rectangle {
            visible: slot.form === "empty" || (slot.form === "bone" && slot.still)
            anchors.centerIn: parent
            width: 32; height: 32; radius: 8
            color: Qt.rgba(slot.surfaceTint.r, slot.surfaceTint.g, slot.surfaceTint.b,
                           slot.form === "empty" ? 0.07 : 0.12)
        }
        Loader {
            active: slot.form === "bone" && !slot.still
            anchors.centerIn: parent
            width: 32
            height: 32
            sourceComponent: WaitingShimmer {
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
}
