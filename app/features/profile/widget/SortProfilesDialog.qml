import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The order of the profile list, changed in place; no buttons, closed by a tap outside or Escape.
AppDialog {
    id: dialog
    objectName: "sortProfilesDialog"

    required property QtObject container

    title: L10n.tr.text("dialogs.sortProfiles.title")
    leftPadding: 8
    rightPadding: 8
    bottomPadding: 16

    SortProfilesModel {
        id: sortModel
        container: dialog.container
    }

    contentItem: ColumnLayout {
        spacing: 0
        Repeater {
            // A fixed count: the rows change under the tapped one, which must not be remade
            // while it handles the tap.
            model: 2
            ItemDelegate {
                id: row
                required property int index
                readonly property var modelData: sortModel.rows[index] || ({})
                objectName: "sortRow_" + modelData.key
                Layout.fillWidth: true
                highlighted: modelData.selected
                text: modelData.label
                onClicked: sortModel.tap(index)
                contentItem: RowLayout {
                    spacing: 16
                    Glyph {
                        name: row.modelData.symbol
                        size: 24
                        color: row.modelData.selected ? dialog.primary : dialog.Material.secondaryTextColor
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.text
                            font.pixelSize: 16
                            color: dialog.Material.foreground
                        }
                        Label {
                            objectName: "sortDirection_" + row.modelData.key
                            Layout.fillWidth: true
                            visible: row.modelData.selected
                            text: row.modelData.direction
                            font.pixelSize: 12
                            color: dialog.primary
                        }
                    }
                }
            }
        }
    }
}
