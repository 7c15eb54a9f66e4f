import QtQuick
import QtQuick.Controls
import Wendrake

// The note of a proxy that is not secure, opened from its badge.
AppDialog {
    id: dialog
    objectName: "insecureNoteDialog"
    property string reason

    title: L10n.tr.text("pages.proxies.insecure.title")
    icon: symbol
    maxContentWidth: 440 - leftPadding - rightPadding

    Component {
        id: symbol
        ProxyGlyph { name: "lockOpen"; size: 24; color: Theme.theme.colorScheme.error }
    }

    contentItem: Flickable {
        implicitWidth: note.implicitWidth
        implicitHeight: note.implicitHeight
        contentHeight: note.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        InsecureProxyNote {
            id: note
            width: parent.width
            reason: dialog.reason
        }
    }

    buttons: [
        DialogButton {
            objectName: "insecureNoteClose"
            text: L10n.tr.text("common.close")
            onClicked: dialog.route.dismiss()
        }
    ]
}
