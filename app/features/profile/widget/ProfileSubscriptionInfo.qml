import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// The traffic used at the start, the time left at the end; both texts come from the page's model.
RowLayout {
    id: info
    property string trafficText
    property string trafficLabel
    property string remainingText
    property bool remainingError: false

    spacing: 8
    Label {
        objectName: "trafficText"
        Layout.fillWidth: true
        text: info.trafficText
        LayoutMirroring.enabled: false
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        font.pixelSize: 12
        color: Theme.theme.colorScheme.onSurfaceVariant
        Accessible.name: info.trafficLabel
    }
    Label {
        objectName: "remainingText"
        text: info.remainingText
        elide: Text.ElideRight
        font.pixelSize: 12
        color: info.remainingError ? Theme.theme.colorScheme.error : Theme.theme.colorScheme.onSurfaceVariant
    }
}
