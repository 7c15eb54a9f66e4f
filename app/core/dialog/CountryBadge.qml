import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A round mark with a two-letter country code, in place of a country's flag.
Rectangle {
    property string code: ""
    implicitWidth: 24
    implicitHeight: 24
    radius: width / 2
    color: Material.theme === Material.Dark ? "#3F4565" : "#DDE1FF"
    Label {
        anchors.centerIn: parent
        text: parent.code.toUpperCase()
        font.pixelSize: 9
        font.weight: Font.DemiBold
    }
}
