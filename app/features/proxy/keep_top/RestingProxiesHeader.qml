import QtQuick
import QtQuick.Controls
import Wendrake

// Show or hide the sleeping proxies, with what sleeping means while they are shown.
Column {
    id: header
    property int count: 0
    property bool expanded: true
    signal toggle()
    spacing: 4
    topPadding: 8

    AbstractButton {
        objectName: "restingToggle"
        implicitHeight: 40
        implicitWidth: toggleRow.implicitWidth + 24
        onClicked: header.toggle()
        background: Item {}
        contentItem: Row {
            id: toggleRow
            spacing: 6
            leftPadding: 12
            ProxyGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: header.expanded ? "expandLess" : "expandMore"
                size: 20
                color: Theme.theme.colorScheme.primary
            }
            Text {
                objectName: "restingToggleText"
                anchors.verticalCenter: parent.verticalCenter
                text: header.expanded ? L10n.tr.text("pages.proxies.keepTop.restingHide")
                                      : L10n.tr.text("pages.proxies.keepTop.restingShow", {n: header.count})
                color: Theme.theme.colorScheme.primary
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }
    Text {
        visible: header.expanded
        x: 16
        width: header.width - 32
        text: L10n.tr.text("pages.proxies.keepTop.restingHint")
        color: Theme.theme.colorScheme.onSurfaceVariant
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
