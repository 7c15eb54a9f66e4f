import QtQuick
import Wendrake

// One line of the proxy's kind; a scanner's endpoint hides behind a search mark that reveals it.
// The texts come ready from the row's state and are bound straight, so a refresh makes no strings.
Item {
    id: label
    property ProxyTileState source
    property color color: Theme.theme.colorScheme.onSurfaceVariant
    property color statusColor: Theme.theme.colorScheme.primary
    readonly property color revealColor: Theme.theme.colorScheme.primary
    property real pixelSize: 12

    implicitHeight: line.implicitHeight

    Row {
        id: line
        width: parent.width
        spacing: 0
        Text {
            id: first
            width: Math.min(implicitWidth, line.width - (label.source && label.source.hasScanner ? mark.width : 0))
            text: label.source ? label.source.firstLine : ""
            color: label.color
            font.pixelSize: label.pixelSize
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        // Made only for a scanner's line: most rows have none.
        Loader {
            id: mark
            active: label.source !== null && label.source.hasScanner
            visible: active
            width: active ? label.pixelSize + 3 : 0
            height: first.height
            sourceComponent: Item {
                ProxyGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: label.pixelSize + 3
                    color: label.source && label.source.revealed ? label.revealColor : label.color
                }
                MouseArea {
                    objectName: "scannerMark"
                    anchors.fill: parent
                    anchors.margins: -4
                    onClicked: if (label.source) label.source.toggleRevealed()
                }
            }
        }
        Text {
            visible: mark.visible
            width: Math.max(0, Math.min(implicitWidth, line.width - first.width - mark.width))
            text: label.source ? label.source.endpointLine : ""
            color: label.revealColor
            font.pixelSize: label.pixelSize
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            visible: mark.visible || status.visible
            width: Math.max(0, Math.min(implicitWidth, line.width - first.width - mark.width))
            text: label.source ? label.source.tailLine : ""
            color: label.color
            font.pixelSize: label.pixelSize
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Row {
            id: status
            visible: label.source !== null && label.source.statusText !== ""
            Text {
                text: "  \u00B7  "
                color: label.statusColor
                font.pixelSize: label.pixelSize
            }
            Text {
                text: label.source ? label.source.statusText : ""
                color: label.statusColor
                font.pixelSize: label.pixelSize
                textFormat: Text.PlainText
            }
        }
    }
}
