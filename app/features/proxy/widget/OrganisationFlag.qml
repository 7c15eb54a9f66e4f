import QtQuick
import Wendrake

// A round mark of a well-known network organisation: its initial on the brand colour, our own
// drawing. Nothing for an organisation the table does not know.
Item {
    id: mark
    property string organisation
    property real size: 16
    readonly property var row: FlagSupport.organisation(organisation)
    readonly property bool known: row.key !== undefined

    visible: known
    implicitWidth: known ? size : 0
    implicitHeight: known ? size : 0
    Accessible.name: L10n.tr.text("pages.proxies.ipInfo.organization") + " " + organisation

    Rectangle {
        anchors.fill: parent
        visible: mark.known
        radius: width / 2
        color: mark.known ? mark.row.colour : "transparent"
        Text {
            anchors.centerIn: parent
            text: mark.known ? mark.row.initial : ""
            color: "white"
            font.pixelSize: Math.max(6, mark.size - 6)
            font.weight: Font.Bold
        }
    }
}
