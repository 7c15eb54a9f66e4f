import QtQuick
import QtQuick.Controls
import Wendrake

// A small icon button of the editor's toolbar, named for assistive technologies by its tooltip.
ToolButton {
    id: button
    property string glyph
    property color glyphColor: Theme.theme.colorScheme.onPrimary
    property string tip
    implicitWidth: 32
    implicitHeight: 32
    padding: 4
    Accessible.name: tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500
    contentItem: Item {
        EditorGlyph {
            anchors.centerIn: parent
            name: button.glyph
            size: 18
            color: button.glyphColor
        }
    }
}
