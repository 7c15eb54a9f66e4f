import QtQuick
import Wendrake

// What closing the window does; a tap opens the closing-action dialog.
PrefTile {
    id: tile
    objectName: "closingPrefTile"
    property QtObject container: null

    ClosingPrefTileModel {
        id: model
        container: tile.container
    }

    glyph: "signOut"
    text: L10n.tr.text("pages.settings.general.actionAtClosing")
    subtitle: model.subtitle
    onClicked: model.pick()
}
