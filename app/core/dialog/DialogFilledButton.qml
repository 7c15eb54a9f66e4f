import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The emphasised button of a dialog's button row: filled in the primary colour.
Button {
    id: button
    font.capitalization: Font.MixedCase
    font.weight: Font.Medium
    Layout.alignment: Qt.AlignRight
    leftPadding: 24
    rightPadding: 24
    readonly property bool dark: Material.theme === Material.Dark

    contentItem: Label {
        text: button.text
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.dark ? "#161B2C" : "#FFFFFF"
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        y: (button.height - height) / 2
        height: 40
        width: button.width
        radius: 20
        color: button.dark ? "#B9C3FF" : "#293CA0"
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.38
        border.width: button.visualFocus ? 2 : 0
        border.color: button.dark ? "#FFFFFF" : "#161B2C"
    }
}
