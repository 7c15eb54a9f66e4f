import QtQuick
import Wendrake

// The sync symbol turning backwards once a second while an update runs, on a layer of its own;
// its phase comes from the ambient clock, and it stands still where motion is off.
AmbientLoop {
    id: indicator
    objectName: "updatingIndicator"
    period: 1
    implicitWidth: 24
    implicitHeight: 24
    layer.enabled: true

    loopForm: Component {
        LineGlyph {
            name: "sync"
            size: 24
            color: Theme.theme.colorScheme.onSurface
            rotation: -360 * indicator.phase
        }
    }
    still: Component {
        LineGlyph {
            name: "sync"
            size: 24
            color: Theme.theme.colorScheme.onSurface
        }
    }
}
