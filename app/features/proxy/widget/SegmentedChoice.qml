import QtQuick
import QtQuick.Controls
import Wendrake

// A single choice among a few segments, each {value, label, icon, enabled}; shrinks to fit.
Item {
    id: choice
    property var options: []
    property var selected
    property color accent: Theme.theme.colorScheme.primary
    // Segments are named prefix_value.
    property string prefix: "segment"
    signal chosen(var value)

    implicitWidth: row.implicitWidth
    implicitHeight: 40

    Row {
        id: row
        anchors.centerIn: parent
        scale: Math.min(1, choice.width / Math.max(1, implicitWidth))
        Repeater {
            model: choice.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool on: modelData.value === choice.selected
                objectName: choice.prefix + "_" + modelData.value
                enabled: modelData.enabled !== false
                implicitHeight: 40
                implicitWidth: content.implicitWidth + 28
                opacity: enabled ? 1 : 0.38
                Accessible.name: modelData.label
                onClicked: choice.chosen(modelData.value)
                background: Rectangle {
                    color: segment.on ? Qt.rgba(choice.accent.r, choice.accent.g, choice.accent.b, 0.16) : "transparent"
                    border.color: Theme.theme.colorScheme.outline
                    border.width: 1
                    radius: segment.index === 0 || segment.index === choice.options.length - 1 ? 20 : 0
                    // Square the inner side of the end segments.
                    Rectangle {
                        visible: choice.options.length > 1
                        width: parent.width / 2
                        height: parent.height
                        x: segment.index === 0 ? parent.width / 2 : 0
                        color: parent.color
                        border.color: parent.border.color
                        border.width: 1
                        z: -1
                    }
                }
                contentItem: Item {
                    implicitWidth: content.implicitWidth
                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 6
                        ProxyGlyph {
                            visible: segment.on || (segment.modelData.icon || "") !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            name: segment.on ? "check" : (segment.modelData.icon || "")
                            size: 16
                            color: segment.on ? choice.accent : Theme.theme.colorScheme.onSurfaceVariant
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData.label
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: Theme.theme.colorScheme.onSurface
                        }
                    }
                }
            }
        }
    }
}
