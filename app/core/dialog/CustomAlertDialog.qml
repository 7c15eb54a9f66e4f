import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// An error shown in full: the message can be selected, scrolled and copied with its title.
AppDialog {
    id: dialog
    objectName: "customAlertDialog"

    property string message: ""
    property bool rightToLeft: false
    property string copyText: ""
    property QtObject clipboard: null

    minContentWidth: 468
    maxContentWidth: 468

    contentItem: Flickable {
        implicitWidth: 468
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        TextEdit {
            id: body
            objectName: "customAlertMessage"
            width: parent.width
            text: dialog.message
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: dialog.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft
            font.pixelSize: 14
            color: dialog.Material.secondaryTextColor
            selectionColor: dialog.primary
            selectedTextColor: dialog.dark ? "#161B2C" : "white"
        }
    }

    buttons: [
        DialogButton {
            id: copyButton
            objectName: "customAlertCopy"
            text: L10n.tr.text("common.addToClipboard")
            contentItem: RowLayout {
                spacing: 8
                Glyph {
                    name: "copy"
                    size: 18
                    color: copyButton.Material.foreground
                }
                Label {
                    text: copyButton.text
                    font: copyButton.font
                    color: copyButton.Material.foreground
                }
            }
            onClicked: if (dialog.clipboard) dialog.clipboard.copy(dialog.copyText)
        },
        DialogButton {
            objectName: "customAlertOk"
            text: L10n.tr.text("common.ok")
            onClicked: dialog.route.pop(true)
        }
    ]
}
