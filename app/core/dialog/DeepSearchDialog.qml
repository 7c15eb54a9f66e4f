import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendrake

// Whether to keep looking, without a time limit, for a way through for a proxy.
AppDialog {
    id: dialog
    objectName: "deepSearchDialog"

    property string subject: ""

    title: L10n.tr.text("pages.proxies.deepSearch.title")
    icon: symbol

    Component {
        id: symbol
        Glyph {
            name: "travelExplore"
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
            objectName: "deepSearchMessage"
            width: parent.width
            text: L10n.tr.text("pages.proxies.deepSearch.message", { name: dialog.subject })
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: dialog.Material.secondaryTextColor
        }
    }

    buttons: [
        DialogButton {
            objectName: "deepSearchNotNow"
            text: L10n.tr.text("pages.proxies.deepSearch.notNow")
            onClicked: dialog.route.pop(false)
        },
        DialogFilledButton {
            objectName: "deepSearchStart"
            text: L10n.tr.text("pages.proxies.deepSearch.start")
            onClicked: dialog.route.pop(true)
        }
    ]
}
