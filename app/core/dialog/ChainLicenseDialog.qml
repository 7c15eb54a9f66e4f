import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The consent to an outside hop's terms of service and privacy policy: Agree or Decline. Two
// invisible keyboard stops come before the text, so Tab reaches each link and colours it green.
AppDialog {
    id: dialog
    objectName: "chainLicenseDialog"

    // "warp", or anything else for Psiphon.
    property string service: "warp"
    readonly property bool warp: service === "warp"
    readonly property string focusedTap: termsStop.activeFocus ? "tos" : privacyStop.activeFocus ? "privacy" : ""

    title: warp ? L10n.tr.text("dialogs.warpLicense.title") : L10n.tr.text("dialogs.psiphonLicense.title")
    minContentWidth: 280
    maxContentWidth: 560

    // Tab follows the order of the frame's parts, and the buttons come first there: the text and
    // its stops go before them.
    Component.onCompleted: DialogSupport.placeBefore(contentItem, footer)

    component LinkStop: Item {
        required property string tap
        width: 0.1
        height: 0.1
        activeFocusOnTab: true
        Keys.onPressed: event => {
            if (event.isAutoRepeat)
                return
            if ([Qt.Key_Select, Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space].includes(event.key)) {
                DialogSupport.openChainLicenseLink(dialog.service, tap)
                event.accepted = true
            }
        }
    }

    contentItem: Flickable {
        implicitWidth: 560
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            width: parent.width
            LinkStop {
                id: termsStop
                objectName: "chainLicenseTermsStop"
                tap: "tos"
            }
            LinkStop {
                id: privacyStop
                objectName: "chainLicensePrivacyStop"
                tap: "privacy"
            }
            Text {
                id: description
                objectName: "chainLicenseText"
                width: parent.width
                textFormat: Text.RichText
                // Read again when the locale changes.
                text: L10n.tr ? DialogSupport.chainLicenseText(dialog.service, dialog.focusedTap) : ""
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: dialog.Material.secondaryTextColor
                onLinkActivated: link => DialogSupport.openChainLicenseLink(dialog.service, link)
                HoverHandler {
                    cursorShape: description.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "chainLicenseDecline"
            text: L10n.tr.text("common.decline")
            onClicked: dialog.route.pop(false)
        },
        DialogButton {
            objectName: "chainLicenseAgree"
            text: L10n.tr.text("common.agree")
            onClicked: dialog.route.pop(true)
        }
    ]
}
