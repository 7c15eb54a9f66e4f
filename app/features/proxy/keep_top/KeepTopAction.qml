import QtQuick
import QtQuick.Controls
import Wendrake

// The app bar's keep-top button: filled while keep-top is in force.
ToolButton {
    id: action
    objectName: "keepTopAction"
    property alias container: look.container
    visible: look.visible
    ToolTip.text: L10n.tr.text("dialogs.keepTop.howMany")
    ToolTip.visible: hovered
    onClicked: look.choose()

    KeepTopActionState { id: look }

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        ProxyGlyph {
            anchors.centerIn: parent
            name: "filter"
            size: 22
            color: look.inForce ? Theme.theme.colorScheme.primary : "transparent"
        }
        ProxyGlyph {
            visible: !look.inForce
            anchors.centerIn: parent
            name: "filter"
            size: 22
            color: Theme.theme.colorScheme.onSurfaceVariant
            opacity: 0.8
        }
    }
}
