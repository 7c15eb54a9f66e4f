import QtQuick
import QtQuick.Controls
import Wendrake

// "<n> proxies in other regions are faster" with Show all regions.
Rectangle {
    id: faster
    property int count: 0
    property bool active: true
    signal showAll()
    readonly property color tint: Theme.theme.colorScheme.primary

    implicitHeight: 44
    radius: 12
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        ProxyGlyph { anchors.verticalCenter: parent.verticalCenter; name: "bolt"; size: 18; color: faster.tint }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr.text("pages.proxies.keepTop.fasterElsewhere", {n: faster.count})
            color: Theme.theme.colorScheme.onSurface
            font.pixelSize: 13
        }
    }
    AbstractButton {
        objectName: "fasterShowAll"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        enabled: faster.active
        implicitWidth: showText.implicitWidth + 20
        implicitHeight: 32
        onClicked: faster.showAll()
        contentItem: Text {
            id: showText
            text: L10n.tr.text("pages.proxies.keepTop.anyRegion")
            color: faster.tint
            font.pixelSize: 13
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Item {}
    }
}
