import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// The opt-in to error reporting as a switch.
SwitchDelegate {
    id: tile
    objectName: "enableAnalyticsPrefTile"
    property QtObject container: null

    EnableAnalyticsPrefTileModel {
        id: model
        container: tile.container
    }

    leftPadding: 16
    rightPadding: 16
    checkable: false
    checked: model.checked
    enabled: !model.busy
    text: L10n.tr.text("pages.settings.general.enableAnalytics")
    // The shown value decides, not the switch's new position.
    onClicked: model.toggle()

    contentItem: RowLayout {
        spacing: 16
        PrefGlyph {
            name: "analytics"
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: tile.indicator ? tile.indicator.width + 8 : 0
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.text
                font.pixelSize: Theme.theme.bodySize
                color: Theme.theme.colorScheme.onSurface
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: L10n.tr.text("pages.settings.general.enableAnalyticsMsg")
                wrapMode: Text.Wrap
                font.pixelSize: Theme.theme.labelSize
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
        }
    }
}
