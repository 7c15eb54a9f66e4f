import QtQuick
import Wendrake

// A search icon circling with a radius of 2.5 pixels every 1.4 s.
AmbientLoop {
    id: searching
    property color color: "black"
    property bool quiet: false
    period: 1.4
    animationsEnabled: AmbientGates.appSeen && !quiet
    implicitWidth: 17
    implicitHeight: 17
    still: Component {
        Item {
            implicitWidth: 17; implicitHeight: 17
            ProxyGlyph { x: 2.5; name: "search"; size: 17; color: searching.color }
        }
    }
    loopForm: Component {
        Item {
            implicitWidth: 17; implicitHeight: 17
            ProxyGlyph {
                x: Math.cos(2 * Math.PI * searching.phase) * 2.5
                y: Math.sin(2 * Math.PI * searching.phase) * 2.5
                name: "search"
                size: 17
                color: searching.color
            }
        }
    }
}
