import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// A link a phone sent, shown as plain text with its sender: Import or Discard. Nothing is added
// before Import.
AppDialog {
    id: dialog
    objectName: "phoneEntryDialog"

    property string link: ""
    property string from: ""

    title: L10n.tr.text("pages.profiles.fromPhone.received")
    icon: Component {
        LineGlyph {
            name: "phone"
            size: 24
            color: dialog.primary
        }
    }

    contentItem: Item {
        implicitWidth: Math.min(560, Math.max(280, linkText.implicitWidth + 24))
        implicitHeight: body.implicitHeight
        ColumnLayout {
            id: body
            width: parent.width
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: linkText.implicitHeight + 20
                radius: 12
                color: dialog.dark ? "#3A3B45" : "#E3E1EC"
                Label {
                    id: linkText
                    objectName: "phoneEntryLink"
                    anchors.fill: parent
                    anchors.margins: 10
                    // Plain text: a sent link never becomes markup or a tappable link.
                    textFormat: Text.PlainText
                    text: dialog.link
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    LayoutMirroring.enabled: false
                    font.family: "monospace"
                    font.pixelSize: 13
                    color: dialog.Material.foreground
                }
            }
            Label {
                objectName: "phoneEntryFrom"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: L10n.tr.text("pages.profiles.fromPhone.from", { address: dialog.from })
                font.pixelSize: 12
                color: dialog.Material.hintTextColor
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "phoneEntryDiscard"
            text: L10n.tr.text("common.discard")
            onClicked: dialog.route.pop(false)
        },
        DialogFilledButton {
            objectName: "phoneEntryImport"
            text: L10n.tr.text("common.import")
            focus: true
            Component.onCompleted: forceActiveFocus()
            onClicked: dialog.route.pop(true)
        }
    ]
}
