import QtQuick
import Wendrake

// System, light, dark or black; a tap opens the picker.
PrefTile {
    id: tile
    objectName: "themeModePrefTile"
    property QtObject container: null

    ThemeModePrefTileModel {
        id: model
        container: tile.container
    }

    glyph: model.icon
    text: L10n.tr.text("pages.settings.general.themeMode")
    subtitle: model.subtitle
    onClicked: model.pick()
}
