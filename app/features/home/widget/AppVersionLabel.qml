import QtQuick
import QtQuick.Controls
import Wendrake

// The version badge beside the title: white text on white at 12 %; nothing for a blank version.
Item {
    id: badge
    objectName: "appVersionLabel"
    property string version: ""

    visible: version.length > 0
    implicitWidth: visible ? label.implicitWidth + 8 : 0
    implicitHeight: visible ? label.implicitHeight + 2 : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: L10n.tr.text("common.version")

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    Label {
        id: label
        anchors.centerIn: parent
        text: badge.version
        color: "white"
        font.pixelSize: Theme.theme.labelSize
        LayoutMirroring.enabled: false
        horizontalAlignment: Text.AlignLeft
    }
}
