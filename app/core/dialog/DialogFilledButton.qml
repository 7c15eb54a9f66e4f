import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The emphasised button of a dialog's button row: filled in the primary colour.
Button {
    flat: false
    highlighted: true
    font.capitalization: Font.MixedCase
    font.weight: Font.Medium
    Layout.alignment: Qt.AlignRight
    readonly property bool dark: Material.theme === Material.Dark
    Material.accent: dark ? "#B9C3FF" : "#293CA0"
    Material.foreground: dark ? "#161B2C" : "#FFFFFF"
}
