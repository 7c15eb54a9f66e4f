import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// One free profile: its title and needed features above, its tags at the end below.
ItemDelegate {
    id: tile

    property string title
    property string tags
    property var features: []

    implicitHeight: 72
    padding: 12
    background: Rectangle {
        radius: 18
        color: tile.down ? Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                                   Theme.theme.colorScheme.primary.b, 0.12)
                         : tile.hovered ? Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                                                  Theme.theme.colorScheme.primary.b, 0.06)
                                        : Theme.theme.colorScheme.surface
        border.width: tile.visualFocus ? 2 : 1
        border.color: tile.visualFocus ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.outlineVariant
    }
    contentItem: ColumnLayout {
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "freeTitle"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: tile.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.theme.colorScheme.onSurface
            }
            ColumnLayout {
                spacing: 0
                visible: tile.features.length > 0
                Repeater {
                    model: tile.features
                    Feature {
                        required property var modelData
                        objectName: "freeFeature"
                        label: modelData.label
                        icon: modelData.icon
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
        CustomTextScroll {
            objectName: "freeTags"
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: parent.width
            Layout.preferredWidth: implicitWidth
            text: tile.tags
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
    }
}
