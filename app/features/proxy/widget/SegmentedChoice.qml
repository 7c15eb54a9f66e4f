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

    Item {
        id: frame
        anchors.centerIn: parent
        width: row.implicitWidth
        height: 40
        scale: Math.min(1, choice.width / Math.max(1, row.implicitWidth))

        Row {
            id: row
            Repeater {
                model: choice.options
                delegate: AbstractButton {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool on: modelData.value === choice.selected
                    readonly property bool first: index === 0
                    readonly property bool last: index === choice.options.length - 1
                    objectName: choice.prefix + "_" + modelData.value
                    enabled: modelData.enabled !== false
                    implicitHeight: 40
                    implicitWidth: content.implicitWidth + 28
                    Accessible.name: modelData.label
                    onClicked: choice.chosen(modelData.value)
                    background: Item {
                        // Drawn opaque in one layer, then faded: the two pieces of an end
                        // segment must not add up where they meet.
                        Item {
                            anchors.fill: parent
                            visible: segment.on
                            opacity: 0.16
                            layer.enabled: visible
                            Rectangle {
                                anchors.fill: parent
                                radius: segment.first || segment.last ? 20 : 0
                                color: choice.accent
                            }
                            // The inner side of an end segment is square.
                            Rectangle {
                                visible: (segment.first || segment.last) && !(segment.first && segment.last)
                                x: segment.first ? parent.width / 2 : 0
                                width: parent.width / 2
                                height: parent.height
                                color: choice.accent
                            }
                        }
                        Rectangle {
                            visible: !segment.first
                            width: 1
                            height: parent.height
                            color: Theme.theme.colorScheme.outline
                        }
                    }
                    contentItem: Item {
                        implicitWidth: content.implicitWidth
                        opacity: segment.enabled ? 1 : 0.38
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
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 1
            border.color: Theme.theme.colorScheme.outline
        }
    }
}
