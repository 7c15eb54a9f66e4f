import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// How other applications of this computer use the local proxy: the steps, the address and port,
// the optional password, edited in place, and the endpoint as a link to copy.
AppDialog {
    id: dialog
    objectName: "localProxyDialog"

    // The provider container whose options the view reads and writes.
    property QtObject container: null
    property bool offerDontShowAgain: false
    // The field being edited: "", "port" or "password".
    property string editing: ""

    readonly property color errorColor: Material.color(Material.Red)
    readonly property string bullets: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"

    LocalProxyModel {
        id: proxy
        objectName: "localProxyModel"
        container: dialog.container
    }

    // The whole dialog is 360 wide.
    minContentWidth: 360 - leftPadding - rightPadding
    maxContentWidth: minContentWidth
    topPadding: 24
    bottomPadding: 0

    component TileIcon: ToolButton {
        padding: 0
        implicitWidth: 40
        implicitHeight: 40
        ToolTip.visible: hovered
        ToolTip.text: L10n.tr.text("dialogs.localProxy.edit")
        contentItem: Item {
            Glyph {
                anchors.centerIn: parent
                name: "edit"
                size: 20
                color: dialog.Material.foreground
            }
        }
    }

    // Height changes of a row ease out over 220 ms.
    component EasedRow: Item {
        id: eased
        default property alias content: holder.data
        Layout.fillWidth: true
        implicitHeight: holder.implicitHeight
        Behavior on implicitHeight {
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }
        Item {
            id: holder
            width: eased.width
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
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
            spacing: 12

            ColumnLayout {
                objectName: "localProxySteps"
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: proxy.steps
                    delegate: RowLayout {
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 12
                        Rectangle {
                            implicitWidth: 22
                            implicitHeight: 22
                            radius: 11
                            color: Qt.rgba(dialog.primary.r, dialog.primary.g, dialog.primary.b, 0.14)
                            Label {
                                anchors.centerIn: parent
                                text: index + 1
                                font.bold: true
                                font.pixelSize: 12
                                color: dialog.primary
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData
                            wrapMode: Text.Wrap
                            color: dialog.Material.foreground
                        }
                    }
                }
            }

            EasedRow {
                Loader {
                    width: parent.width
                    sourceComponent: dialog.editing === "port" ? portEditor : endpointRow
                }
            }

            EasedRow {
                Loader {
                    width: parent.width
                    sourceComponent: !proxy.hasPassword ? noPasswordBar
                                     : dialog.editing === "password" ? passwordEditor : credentialsRow
                }
            }

            RowLayout {
                objectName: "localProxyDontShowAgain"
                visible: dialog.offerDontShowAgain
                Layout.alignment: Qt.AlignLeft
                spacing: 8
                CheckBox {
                    objectName: "dontShowAgainBox"
                    padding: 0
                    checked: proxy.dontShowAgain
                    // The option decides the mark, not the click.
                    nextCheckState: () => checkState
                    onClicked: proxy.toggleDontShowAgain()
                }
                Label {
                    text: L10n.tr.text("dialogs.localProxy.dontShowAgain")
                    color: dialog.Material.foreground
                    TapHandler {
                        onTapped: proxy.toggleDontShowAgain()
                    }
                }
            }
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
                enabled: proxy.fullLink.length > 0
                text: L10n.tr.text("dialogs.localProxy.copyLink")
                contentItem: CopiedSwap {
                    label: copyLink.text
                    copied: linkCopied.value
                    font: copyLink.font
                    labelColor: copyLink.Material.foreground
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
                            if (proxy.copy(proxy.telegramLink))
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
                            if (proxy.copy(proxy.fullLink))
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

    Component {
        id: endpointRow
        RowLayout {
            spacing: 8
            CopyTile {
                objectName: "serverTile"
                Layout.fillWidth: true
                label: L10n.tr.text("dialogs.localProxy.server")
                value: "127.0.0.1"
                copyText: "127.0.0.1"
                copy: text => proxy.copy(text)
            }
            CopyTile {
                objectName: "portTile"
                label: L10n.tr.text("dialogs.qrCode.port")
                value: String(proxy.port)
                copyText: String(proxy.port)
                copy: text => proxy.copy(text)
                trailing: TileIcon {
                    objectName: "editPort"
                    onClicked: dialog.editing = "port"
                }
            }
        }
    }

    Component {
        id: credentialsRow
        RowLayout {
            spacing: 8
            CopyTile {
                objectName: "usernameTile"
                label: L10n.tr.text("dialogs.qrCode.username")
                value: "quorvel"
                copyText: "quorvel"
                copy: text => proxy.copy(text)
            }
            CopyTile {
                objectName: "passwordTile"
                Layout.fillWidth: true
                label: L10n.tr.text("dialogs.qrCode.password")
                value: dialog.bullets
                // Only a marker: the tile copies through the model, so the password stays out of the view.
                copyText: "password"
                copy: () => proxy.copyPassword()
                trailing: TileIcon {
                    objectName: "editPassword"
                    onClicked: dialog.editing = "password"
                }
            }
        }
    }

    Component {
        id: noPasswordBar
        Rectangle {
            objectName: "noPasswordBar"
            implicitHeight: barRow.implicitHeight + 8
            radius: 12
            color: Qt.rgba(dialog.errorColor.r, dialog.errorColor.g, dialog.errorColor.b, 0.14)
            RowLayout {
                id: barRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                Label {
                    Layout.fillWidth: true
                    text: L10n.tr.text("dialogs.localProxy.noPassword")
                    color: dialog.errorColor
                    elide: Text.ElideRight
                }
                DialogButton {
                    objectName: "setPassword"
                    topInset: 0
                    bottomInset: 0
                    implicitHeight: 36
                    text: L10n.tr.text("dialogs.localProxy.setPassword")
                    onClicked: proxy.setPassword()
                }
            }
        }
    }

    Component {
        id: portEditor
        FieldEditor {
            objectName: "portEditor"
            label: L10n.tr.text("dialogs.qrCode.port")
            initialText: String(proxy.port)
            digitsOnly: true
            validate: text => proxy.portError(text)
            onSaved: text => {
                proxy.savePort(text)
                dialog.editing = ""
            }
            onCancelled: dialog.editing = ""
        }
    }

    Component {
        id: passwordEditor
        FieldEditor {
            objectName: "passwordEditor"
            label: L10n.tr.text("dialogs.qrCode.password")
            initialText: proxy.passwordText()
            password: true
            validate: text => proxy.passwordError(text)
            extraLabel: L10n.tr.text("dialogs.localProxy.removePassword")
            onSaved: text => {
                proxy.savePassword(text)
                dialog.editing = ""
            }
            onCancelled: dialog.editing = ""
            onExtra: {
                proxy.removePassword()
                dialog.editing = ""
            }
        }
    }
}
