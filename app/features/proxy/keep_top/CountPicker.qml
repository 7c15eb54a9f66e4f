import QtQuick
import QtQuick.Controls
import Wendrake

// A header, one round bubble per count and a chip per special choice ("Working", "All"), the
// region chooser before the last chip; the current value is marked.
Column {
    id: picker
    property string title
    property var counts: []
    property int current: 0
    property Component regionChooser: null
    signal picked(int value)
    spacing: 12
    padding: 16

    readonly property var specials: [{label: L10n.tr.text("dialogs.keepTop.answering"), value: -2},
                                     {label: L10n.tr.text("dialogs.keepTop.everyOne"), value: -1}]

    Row {
        spacing: 8
        ProxyGlyph { anchors.verticalCenter: parent.verticalCenter; name: "filter"; size: 18; color: Theme.theme.colorScheme.primary }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: picker.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.theme.colorScheme.onSurface
        }
    }
    Flow {
        width: 280
        spacing: 8
        Repeater {
            model: picker.counts
            delegate: AbstractButton {
                id: bubble
                required property var modelData
                objectName: "countBubble_" + modelData
                readonly property bool selected: modelData === picker.current
                implicitWidth: 40
                implicitHeight: 40
                scale: selected ? 1.08 : 1
                Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutBack } }
                onClicked: picker.picked(modelData)
                background: Rectangle {
                    radius: 20
                    color: bubble.selected ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.surfaceContainerHighest
                }
                contentItem: Text {
                    text: String(bubble.modelData)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: bubble.selected ? Theme.theme.colorScheme.onPrimary : Theme.theme.colorScheme.onSurface
                }
            }
        }
    }
    Flow {
        width: 280
        spacing: 8
        Repeater {
            model: picker.specials.length
            delegate: Row {
                required property int index
                spacing: 8
                Loader {
                    active: index === picker.specials.length - 1 && picker.regionChooser !== null
                    visible: active
                    sourceComponent: picker.regionChooser
                }
                AbstractButton {
                    id: chip
                    objectName: "countSpecial_" + picker.specials[index].value
                    readonly property bool selected: picker.specials[index].value === picker.current
                    implicitHeight: 32
                    implicitWidth: chipText.implicitWidth + 28
                    onClicked: picker.picked(picker.specials[index].value)
                    background: Rectangle {
                        radius: 8
                        color: chip.selected ? Theme.theme.colorScheme.secondaryContainer : "transparent"
                        border.width: chip.selected ? 0 : 1
                        border.color: Theme.theme.colorScheme.outline
                    }
                    contentItem: Text {
                        id: chipText
                        text: picker.specials[index].label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 13
                        color: chip.selected ? Theme.theme.colorScheme.onSecondaryContainer : Theme.theme.colorScheme.onSurface
                    }
                }
            }
        }
    }
}
