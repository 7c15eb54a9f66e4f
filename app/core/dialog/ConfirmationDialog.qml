import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// A yes/no question: Cancel, or the confirming button (OK unless the caller names it).
AppDialog {
    id: dialog
    objectName: "confirmationDialog"

    property string message: ""
    // A symbol of Glyph.qml shown above the title; none when empty.
    property string iconName: ""
    property string positiveText: ""

    icon: iconName.length > 0 ? symbol : null

    Component {
        id: symbol
        Glyph {
            objectName: "confirmationIcon"
            name: dialog.iconName
            size: 24
            color: dialog.Material.secondaryTextColor
        }
    }

    contentItem: Flickable {
        implicitWidth: body.implicitWidth
        implicitHeight: body.implicitHeight
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Label {
            id: body
            objectName: "confirmationMessage"
            width: parent.width
            text: dialog.message
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: dialog.Material.secondaryTextColor
        }
    }

    buttons: [
        DialogButton {
            objectName: "confirmationCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.pop(false)
        },
        DialogButton {
            objectName: "confirmationPositive"
            text: dialog.positiveText.length > 0 ? dialog.positiveText : L10n.tr.text("common.ok")
            onClicked: dialog.route.pop(true)
        }
    ]
}
