import QtQuick
import QtQuick.Controls

// A proxy password as text: left to right in the monospace style of styleOf(). The monospace
// family gives tabular figures by itself; this toolkit version sets no OpenType features.
Label {
    id: secret

    function styleOf(base) {
        return Qt.font({
            family: "monospace",
            pixelSize: base.pixelSize > 0 ? base.pixelSize : 16,
            weight: base.weight,
            letterSpacing: 0.5
        })
    }

    horizontalAlignment: Text.AlignLeft
    LayoutMirroring.enabled: false
    font: styleOf(Qt.font({ pixelSize: 16 }))
}
