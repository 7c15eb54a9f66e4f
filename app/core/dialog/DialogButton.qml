import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A text button of a dialog's button row, written as its text is given.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    font.weight: Font.Medium
    Layout.alignment: Qt.AlignRight
    readonly property bool dark: Material.theme === Material.Dark
    Material.foreground: dark ? "#B9C3FF" : "#293CA0"
}
