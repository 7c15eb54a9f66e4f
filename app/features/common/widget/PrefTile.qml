import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// A preference's list tile: its symbol, title and current value, with an optional trailing view.
ItemDelegate {
    id: tile
    property string glyph: ""
    property string subtitle: ""
    property Component trailing: null
    readonly property color onSurface: Theme.theme.colorScheme.onSurface
    readonly property color onSurfaceVariant: Theme.theme.colorScheme.onSurfaceVariant

    leftPadding: 16
    rightPadding: 16
    contentItem: RowLayout {
        spacing: 16
        PrefGlyph {
            visible: tile.glyph.length > 0
            name: tile.glyph
            color: tile.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.text
                font.pixelSize: Theme.theme.bodySize
                color: tile.onSurface
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: tile.subtitle.length > 0
                text: tile.subtitle
                // A value in a right-to-left script keeps to the tile's side.
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: Theme.theme.labelSize
                color: tile.onSurfaceVariant
            }
        }
        Loader {
            active: tile.trailing !== null
            visible: active
            sourceComponent: tile.trailing
        }
    }
}
