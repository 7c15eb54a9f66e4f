import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// One connection feature a free profile needs: a 12-pixel symbol and its label.
RowLayout {
    property string label
    property string icon
    spacing: 4
    LineGlyph {
        name: parent.icon
        size: 12
        color: Theme.theme.colorScheme.primary
    }
    Label {
        text: parent.label
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Theme.theme.colorScheme.primary
    }
}
