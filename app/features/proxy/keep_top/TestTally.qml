import QtQuick
import Wendrake

// "<n> working" and, when some fail, "<m> not working".
Flow {
    id: tally
    property int working: 0
    property int failing: 0
    property color colour: "green"
    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: working + " " + L10n.tr.text("pages.proxies.keepTop.working") +
                     (failing > 0 ? ", " + failing + " " + L10n.tr.text("pages.proxies.keepTop.failing") : "")

    Repeater {
        model: tally.failing > 0 ? [[tally.working, "pages.proxies.keepTop.working", tally.colour],
                                     [tally.failing, "pages.proxies.keepTop.failing", Theme.theme.colorScheme.error]]
                                  : [[tally.working, "pages.proxies.keepTop.working", tally.colour]]
        delegate: Row {
            required property var modelData
            spacing: 4
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: modelData[2]
                border.width: 2
                border.color: Qt.rgba(modelData[2].r, modelData[2].g, modelData[2].b, 0.3)
            }
            Text {
                text: String(modelData[0])
                color: modelData[2]
                font.pixelSize: 13
                font.weight: Font.ExtraBold
            }
            Text {
                text: L10n.tr.text(modelData[1])
                color: Theme.theme.colorScheme.onSurfaceVariant
                font.pixelSize: 13
            }
        }
    }
}
