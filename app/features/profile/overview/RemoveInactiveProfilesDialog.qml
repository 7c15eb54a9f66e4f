import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The inactive subscriptions, each with its reason and a checkbox, all checked at first; Delete
// answers with the checked ids in the rows' order.
AppDialog {
    id: dialog
    objectName: "removeInactiveDialog"

    // {id, name, reason} per row.
    property var rows: []

    title: L10n.tr.text("pages.profiles.removeInactive.title")
    icon: Component {
        LineGlyph {
            name: "sweep"
            size: 24
            color: Theme.theme.colorScheme.secondary
        }
    }

    RemoveInactiveSelection {
        id: selection
        rows: dialog.rows
    }

    contentItem: Flickable {
        implicitWidth: 360
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            Label {
                objectName: "removeInactiveHint"
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                wrapMode: Text.Wrap
                text: L10n.tr.text("pages.profiles.removeInactive.hint")
                font.pixelSize: 14
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
            Repeater {
                model: dialog.rows
                delegate: RowLayout {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "inactiveRow" + index
                    Layout.fillWidth: true
                    spacing: 4
                    CheckBox {
                        objectName: "inactiveCheck" + row.index
                        checked: selection.chosen.indexOf(row.modelData.id) >= 0
                        onToggled: selection.setChosen(row.modelData.id, checked)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            font.family: "Emoji"
                            font.pixelSize: 16
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.theme.colorScheme.onSurface
                        }
                        Label {
                            objectName: "inactiveReason" + row.index
                            Layout.fillWidth: true
                            text: row.modelData.reason
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            color: Theme.theme.colorScheme.error
                        }
                    }
                }
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "removeInactiveCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.dismiss()
        },
        Button {
            objectName: "removeInactiveDelete"
            enabled: selection.count > 0
            text: L10n.tr.text("pages.profiles.removeInactive.remove", { count: selection.count })
            font.capitalization: Font.MixedCase
            onClicked: dialog.route.pop(selection.chosen)
            contentItem: Label {
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                font.weight: Font.Medium
                color: parent.enabled ? Theme.theme.colorScheme.onPrimary : Theme.theme.colorScheme.onSurfaceVariant
            }
            background: Rectangle {
                implicitHeight: 40
                implicitWidth: 96
                radius: 20
                color: parent.enabled ? Theme.theme.colorScheme.primary : Qt.rgba(0.5, 0.5, 0.5, 0.2)
            }
        }
    ]
}
