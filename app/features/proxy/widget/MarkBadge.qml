import QtQuick
import Wendrake

// A 12-pixel round badge with a surface-coloured rim: a close icon, or a sync mark turning once
// a second (still when quiet).
Rectangle {
    id: badge
    property bool close: false
    property bool quiet: false
    property real grow: 1

    width: 12 * grow
    height: 12 * grow
    radius: width / 2
    border.width: 1.5
    border.color: Theme.theme.colorScheme.surface

    ProxyGlyph {
        visible: badge.close
        anchors.centerIn: parent
        name: "close"
        size: 8 * badge.grow
        color: Theme.theme.colorScheme.surface
    }
    Loader {
        active: !badge.close
        anchors.centerIn: parent
        sourceComponent: AmbientLoop {
            id: spin
            period: 1
            animationsEnabled: AmbientGates.appSeen && !badge.quiet
            still: Component {
                ProxyGlyph { name: "sync"; size: 8 * badge.grow; color: Theme.theme.colorScheme.surface }
            }
            loopForm: Component {
                ProxyGlyph {
                    name: "sync"
                    size: 8 * badge.grow
                    color: Theme.theme.colorScheme.surface
                    rotation: -360 * spin.phase
                }
            }
        }
    }
}
