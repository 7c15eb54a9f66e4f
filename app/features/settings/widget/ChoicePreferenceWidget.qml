import QtQuick
import QtQuick.Controls
import Wendrake

// A choice preference's list tile: its title, the chosen value's label and, with flags on, that
// label's flag. A tap opens the picker; see ChoicePreferenceModel for where a pick goes.
PrefTile {
    id: tile
    objectName: "choicePreferenceWidget"
    property alias container: model.container
    property alias preference: model.preference
    property alias choices: model.choices
    property alias labels: model.labels
    property alias selected: model.selected
    property alias showFlag: model.showFlag
    property alias storeDirectly: model.storeDirectly
    property string title: ""
    signal chosen(string value)

    ChoicePreferenceModel {
        id: model
        title: tile.title
        onChosen: value => tile.chosen(value)
    }

    text: title
    subtitle: model.selectedLabel
    trailing: Component {
        IPCountryFlag {
            visible: model.selectedFlag.length > 0
            countryCode: model.selectedFlag.toLowerCase()
            size: 40
            radius: 8
        }
    }
    onClicked: if (enabled) model.pick()
}
