import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendrake

// A free profile's terms, in Markdown with working links: Continue or Cancel.
AppDialog {
    id: dialog
    objectName: "freeProfileConsentDialog"

    property string consent: ""

    contentItem: Flickable {
        implicitWidth: body.implicitWidth
        implicitHeight: body.implicitHeight
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Text {
            id: body
            objectName: "freeProfileConsentText"
            width: parent.width
            text: dialog.consent
            textFormat: Text.MarkdownText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: dialog.Material.secondaryTextColor
            linkColor: dialog.primary
            onLinkActivated: link => DialogSupport.openConsentLink(link)
            HoverHandler {
                cursorShape: body.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "freeProfileConsentCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.pop(false)
        },
        DialogButton {
            objectName: "freeProfileConsentContinue"
            text: L10n.tr.text("common.kContinue")
            onClicked: dialog.route.pop(true)
        }
    ]
}
