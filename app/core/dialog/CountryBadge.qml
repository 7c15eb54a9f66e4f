import QtQuick
import Wendrake

// A country's round flag by its two-letter code; a code without a picture shows its letters.
Item {
    property string code: ""
    implicitWidth: 24
    implicitHeight: 24
    CountryFlagItem {
        anchors.fill: parent
        code: parent.code.toLowerCase()
        radius: 8
    }
}
