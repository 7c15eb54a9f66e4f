import QtQuick
import QtQuick.Controls
import Wendrake

// The delay area's content: a number, a three-band signal, a loading logo, the searching mark,
// "Failed", or the resting row's last delay and moon. A new mark of the same outbound pops in.
Item {
    id: mark
    property ProxyTileState tile
    readonly property color colour: tile ? tile.markColor : "black"

    implicitWidth: body.implicitWidth
    implicitHeight: Math.max(17, body.implicitHeight)

    Connections {
        target: mark.tile
        function onPopped() { pop.restart() }
        // Another kind of mark of the same outbound fades in.
        function onMarkReplaced() { fade.restart() }
    }
    ParallelAnimation {
        id: pop
        NumberAnimation { target: body; property: "scale"; from: 0.5; to: 1; duration: mark.tile ? mark.tile.popMs : 0; easing.type: Easing.OutBack }
        NumberAnimation { target: body; property: "opacity"; from: 0; to: mark.tile ? mark.tile.markOpacity : 1; duration: 200 }
    }
    NumberAnimation { id: fade; target: body; property: "opacity"; from: 0; to: mark.tile ? mark.tile.markOpacity : 1; duration: 250 }

    Loader {
        id: body
        anchors.centerIn: parent
        opacity: mark.tile ? mark.tile.markOpacity : 1
        sourceComponent: {
            switch (mark.tile ? mark.tile.markKind : "none") {
            case "number": return number
            case "close": return closeMark
            case "signal": return signal
            case "loading": return loading
            case "searching": return searching
            case "failedText": return failedText
            case "resting": return resting
            default: return null
            }
        }
    }

    Component {
        id: number
        Text {
            objectName: "pingNumber"
            text: mark.tile.markText
            color: mark.colour
            font.pixelSize: 13
            font.weight: 600
            lineHeight: 1.1
            LayoutMirroring.enabled: false
        }
    }
    Component {
        id: closeMark
        ProxyGlyph { name: "close"; size: 18; color: mark.tile.errorColor }
    }
    Component {
        id: signal
        Item {
            implicitWidth: 13
            implicitHeight: 13
            LayoutMirroring.enabled: false
            LogoMark { anchors.fill: parent; color: mark.colour; lit: mark.tile.markLit }
            MarkBadge {
                visible: mark.tile.markBadge
                x: -9; y: -5
                close: mark.tile.markBadgeClose
                color: mark.colour
                quiet: mark.tile.quiet
            }
        }
    }
    Component {
        id: loading
        Item {
            implicitWidth: 13
            implicitHeight: 13
            LayoutMirroring.enabled: false
            LogoMark { anchors.fill: parent; color: mark.colour; loading: true; quiet: mark.tile.quiet }
            MarkBadge {
                visible: mark.tile.markBadge
                x: -9; y: -5
                color: mark.colour
                quiet: mark.tile.quiet
            }
        }
    }
    Component {
        id: searching
        SearchingMark { color: mark.colour; quiet: mark.tile.quiet }
    }
    Component {
        id: failedText
        Text {
            text: L10n.tr.text("pages.proxies.status.failed")
            color: mark.colour
            font.pixelSize: 12
            font.weight: 600
        }
    }
    Component {
        id: resting
        Row {
            spacing: 6
            ToolTip.text: L10n.tr.text("pages.proxies.status.resting")
            Text {
                visible: mark.tile.markDelay > 0
                anchors.verticalCenter: parent.verticalCenter
                text: mark.tile.markText
                color: mark.tile.restingDelayColor
                opacity: 0.55
                font.pixelSize: 13
                font.weight: 600
            }
            ProxyGlyph {
                visible: mark.tile.restingClose
                anchors.verticalCenter: parent.verticalCenter
                name: "close"; size: 16; color: mark.tile.errorColor; opacity: 0.55
            }
            ProxyGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: "moon"; size: 16; color: mark.tile.mutedColor
            }
        }
    }
}
