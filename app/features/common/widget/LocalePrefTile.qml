import QtQuick
import Wendrake

// The interface language: its own name and flag; a tap opens the picker. `chosen` tells the
// newly stored locale's name.
PrefTile {
    id: tile
    objectName: "localePrefTile"
    property QtObject container: null
    signal chosen(string locale)

    LocalePrefTileModel {
        id: model
        container: tile.container
        onChosen: locale => tile.chosen(locale)
    }

    glyph: "translate"
    text: L10n.tr.text("pages.settings.general.locale")
    subtitle: model.subtitle
    trailing: Component {
        IPCountryFlag {
            visible: model.flagCode.length > 0
            countryCode: model.flagCode
            size: 40
            radius: 8
        }
    }
    onClicked: model.pick()
}
