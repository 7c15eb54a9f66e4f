import QtQuick
import Wendrake

// One proxy of the keep-tags grid: the proxies page's row over the dialog's copy of the outbound,
// selected while chosen, dimmed while asleep and not chosen, with a check badge when chosen.
Item {
    id: pick
    required property KeepTagsRows rows
    required property int row
    property bool chosen: false
    property bool paused: false
    property bool pinging: false
    property bool showPing: false
    signal tapped()
    signal held()

    implicitHeight: 72
    opacity: paused && !chosen ? 0.55 : 1
    Behavior on opacity { NumberAnimation { duration: 200 } }

    ProxyTile {
        id: tile
        anchors.fill: parent
        testActions: false
        showPing: pick.showPing
        tileState.rows: pick.rows
        tileState.row: pick.row
        tileState.chosen: pick.chosen
        tileState.delayTesting: pick.pinging
        onSelectRequested: pick.tapped()
        onInfoRequested: pick.held()
    }

    Rectangle {
        objectName: "pickBadge"
        x: 8
        y: 6
        width: 18
        height: 18
        radius: 9
        color: Theme.theme.colorScheme.primary
        border.width: 2
        border.color: Theme.theme.colorScheme.surface
        scale: pick.chosen ? 1 : 0
        visible: scale > 0
        Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutBack } }
        KeepTagsGlyph { anchors.centerIn: parent; name: "check"; size: 12; color: Theme.theme.colorScheme.onPrimary }
    }
}
