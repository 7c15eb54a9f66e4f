import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The endpoint of a proxy view: host and port, user and password, each field edited in place.
// `model` is the view's model (LocalProxyModel or LanSharingModel); both offer the same members.
ColumnLayout {
    id: fields

    required property QtObject model
    property string hostLabel
    property string host
    // While the host is not yet known a shimmering bar stands in for it.
    property bool hostKnown: true
    // The local view removes a password; the LAN view only changes it.
    property bool removable: false
    // The field being edited: "", "port" or "password".
    property string editing: ""

    readonly property bool dark: Material.theme === Material.Dark
    readonly property color primary: dark ? "#B9C3FF" : "#293CA0"
    readonly property color errorColor: Material.color(Material.Red)
    readonly property string bullets: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"

    spacing: 12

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
                color: fields.Material.foreground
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

    EasedRow {
        Loader {
            width: parent.width
            sourceComponent: fields.editing === "port" ? portEditor : endpointRow
        }
    }

    EasedRow {
        Loader {
            width: parent.width
            sourceComponent: !fields.model.hasPassword ? noPasswordBar
                             : fields.editing === "password" ? passwordEditor : credentialsRow
        }
    }

    Component {
        id: endpointRow
        RowLayout {
            spacing: 8
            CopyTile {
                id: hostTile
                objectName: "serverTile"
                Layout.fillWidth: true
                label: fields.hostLabel
                value: fields.host
                copyText: fields.hostKnown ? fields.host : ""
                copy: text => fields.model.copy(text)
                ShimmerSkeleton {
                    objectName: "hostShimmer"
                    visible: !fields.hostKnown
                    x: 12
                    y: hostTile.height - height - 12
                    boxWidth: 96
                    boxHeight: 16
                }
            }
            CopyTile {
                objectName: "portTile"
                label: L10n.tr.text("dialogs.qrCode.port")
                value: String(fields.model.port)
                copyText: String(fields.model.port)
                copy: text => fields.model.copy(text)
                trailing: TileIcon {
                    objectName: "editPort"
                    onClicked: fields.editing = "port"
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
                copy: text => fields.model.copy(text)
            }
            CopyTile {
                objectName: "passwordTile"
                Layout.fillWidth: true
                label: L10n.tr.text("dialogs.qrCode.password")
                value: fields.bullets
                // Only a marker: the tile copies through the model, so the password stays out of the view.
                copyText: "password"
                copy: () => fields.model.copyPassword()
                trailing: TileIcon {
                    objectName: "editPassword"
                    onClicked: fields.editing = "password"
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
            color: Qt.rgba(fields.errorColor.r, fields.errorColor.g, fields.errorColor.b, 0.14)
            RowLayout {
                id: barRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                Label {
                    Layout.fillWidth: true
                    text: L10n.tr.text("dialogs.localProxy.noPassword")
                    color: fields.errorColor
                    elide: Text.ElideRight
                }
                DialogButton {
                    objectName: "setPassword"
                    topInset: 0
                    bottomInset: 0
                    implicitHeight: 36
                    text: L10n.tr.text("dialogs.localProxy.setPassword")
                    onClicked: fields.model.setPassword()
                }
            }
        }
    }

    Component {
        id: portEditor
        FieldEditor {
            objectName: "portEditor"
            label: L10n.tr.text("dialogs.qrCode.port")
            initialText: String(fields.model.port)
            digitsOnly: true
            validate: text => fields.model.portError(text)
            onSaved: text => {
                fields.model.savePort(text)
                fields.editing = ""
            }
            onCancelled: fields.editing = ""
        }
    }

    Component {
        id: passwordEditor
        FieldEditor {
            objectName: "passwordEditor"
            label: L10n.tr.text("dialogs.qrCode.password")
            initialText: fields.model.passwordText()
            password: true
            validate: text => fields.model.passwordError(text)
            extraLabel: fields.removable ? L10n.tr.text("dialogs.localProxy.removePassword") : ""
            onSaved: text => {
                fields.model.savePassword(text)
                fields.editing = ""
            }
            onCancelled: fields.editing = ""
            onExtra: {
                fields.model.removePassword()
                fields.editing = ""
            }
        }
    }
}
