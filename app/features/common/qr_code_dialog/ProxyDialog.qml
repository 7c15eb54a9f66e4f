import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// How this device and other devices use the plain proxy: a switch between the local view and the
// LAN view (only the LAN view in TUN and router mode), then the view, the copy-link button and
// close.
AppDialog {
    id: dialog
    objectName: "proxyDialog"

    // The provider container whose options the views read and write.
    property QtObject container: null
    property bool offerDontShowAgain: false
    property bool startOnOtherDevices: false
    // The view-local choice; ignored while only the LAN view is offered.
    property bool otherDevices: startOnOtherDevices
    readonly property bool showsLan: frame.lanOnly || otherDevices
    readonly property var view: viewLoader.item
    // The shown view's model (LocalProxyModel or LanSharingModel).
    readonly property QtObject model: view ? view.model : null

    ProxyDialogModel {
        id: frame
        objectName: "proxyDialogModel"
        container: dialog.container
    }

    // The whole dialog is 360 wide.
    minContentWidth: 360 - leftPadding - rightPadding
    maxContentWidth: minContentWidth
    topPadding: 24
    bottomPadding: 0

    component Segment: AbstractButton {
        id: segment
        property bool selected: false
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 40
        contentItem: Label {
            text: segment.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.weight: Font.Medium
            color: segment.selected ? (dialog.dark ? "#DDE1FF" : "#0E1A5C") : dialog.Material.foreground
        }
        // A pill inside the outline: the software renderer clips no rounded corners.
        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: height / 2
                color: segment.selected ? (dialog.dark ? "#3A4380" : "#DDE1FF")
                                        : segment.hovered ? Qt.rgba(dialog.primary.r, dialog.primary.g, dialog.primary.b, 0.06)
                                                          : "transparent"
            }
        }
    }

    contentItem: Flickable {
        implicitWidth: dialog.minContentWidth
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            // The device switch: two segments over the full width.
            Rectangle {
                objectName: "deviceSwitch"
                visible: !frame.lanOnly
                Layout.fillWidth: true
                Layout.bottomMargin: 20
                implicitHeight: 40
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: dialog.dark ? "#8F909A" : "#757680"
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0
                    Segment {
                        objectName: "thisDeviceSegment"
                        text: L10n.tr.text("dialogs.localProxy.thisDevice")
                        selected: !dialog.otherDevices
                        onClicked: dialog.otherDevices = false
                    }
                    Segment {
                        objectName: "otherDevicesSegment"
                        text: L10n.tr.text("dialogs.localProxy.otherDevices")
                        selected: dialog.otherDevices
                        onClicked: dialog.otherDevices = true
                    }
                }
            }

            Loader {
                id: viewLoader
                objectName: "proxyViewLoader"
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                sourceComponent: dialog.showsLan ? lanView : localView
            }
        }
    }

    Component {
        id: localView
        LocalProxyDialog {
            container: dialog.container
            offerDontShowAgain: dialog.offerDontShowAgain
        }
    }
    Component {
        id: lanView
        LanSharingQrDialog {
            container: dialog.container
        }
    }

    footer: Item {
        implicitWidth: 0
        implicitHeight: footerRow.implicitHeight + 16
        RowLayout {
            id: footerRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.top: parent.top
            DialogButton {
                id: copyLink
                objectName: "copyLinkButton"
                Layout.alignment: Qt.AlignLeft
                visible: dialog.view ? dialog.view.showCopyLink : false
                enabled: dialog.view ? dialog.view.fullLink.length > 0 : false
                text: L10n.tr.text("dialogs.localProxy.copyLink")
                contentItem: CopiedSwap {
                    label: copyLink.text
                    copied: linkCopied.value
                    font: copyLink.font
                    labelColor: copyLink.enabled ? copyLink.Material.foreground : copyLink.Material.hintTextColor
                    alignment: Text.AlignHCenter
                }
                onClicked: linkMenu.opened ? linkMenu.close() : linkMenu.open()
                CopiedFlag {
                    id: linkCopied
                }
                Menu {
                    id: linkMenu
                    objectName: "copyLinkMenu"
                    y: -implicitHeight
                    // Drawn here: the style's raised surface needs a shader renderer.
                    background: Rectangle {
                        implicitWidth: 200
                        radius: 8
                        color: dialog.dark ? "#373945" : "#FFFFFF"
                        border.width: 1
                        border.color: dialog.dark ? "#4A4C58" : "#D9D8E3"
                    }
                    MenuItem {
                        objectName: "copyTelegramLink"
                        text: L10n.tr.text("dialogs.localProxy.telegramLink")
                        contentItem: RowLayout {
                            spacing: 12
                            Glyph { name: "plane"; size: 20; color: dialog.Material.foreground }
                            Label { text: L10n.tr.text("dialogs.localProxy.telegramLink"); Layout.fillWidth: true }
                        }
                        onTriggered: {
                            // "Copied" only once the clipboard holds the text.
                            if (dialog.view && dialog.view.copy(dialog.view.telegramLink))
                                linkCopied.mark()
                        }
                    }
                    MenuItem {
                        objectName: "copyFullLink"
                        text: L10n.tr.text("dialogs.localProxy.fullLink")
                        contentItem: RowLayout {
                            spacing: 12
                            Glyph { name: "link"; size: 20; color: dialog.Material.foreground }
                            Label { text: L10n.tr.text("dialogs.localProxy.fullLink"); Layout.fillWidth: true }
                        }
                        onTriggered: {
                            if (dialog.view && dialog.view.copy(dialog.view.fullLink))
                                linkCopied.mark()
                        }
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            DialogButton {
                objectName: "localProxyClose"
                text: DialogSupport.toolkitClose()
                onClicked: dialog.route.dismiss()
            }
        }
    }
}
