import QtQuick
import Wendrake

// One line of the proxy's kind; a scanner's endpoint hides behind a search mark that reveals it.
Item {
    id: label
    property string text
    property bool hasScanner: false
    property string head
    property string endpoint
    property string tail
    property string trailing
    property string status
    property color color: Theme.theme.colorScheme.onSurfaceVariant
    property color statusColor: Theme.theme.colorScheme.primary
    property real pixelSize: 12
    property bool revealed: false

    implicitHeight: line.implicitHeight
    onTextChanged: revealed = false

    Row {
        id: line
        width: parent.width
        spacing: 0
        Text {
            id: first
            width: Math.min(implicitWidth, line.width - (label.hasScanner ? mark.width : 0))
            text: (label.hasScanner ? label.head + " \u00B7 " : label.text) + (label.hasScanner ? "" : label.trailing)
            color: label.color
            font.pixelSize: label.pixelSize
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            id: mark
            visible: label.hasScanner
            width: visible ? label.pixelSize + 3 : 0
            height: first.height
            ProxyGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: label.pixelSize + 3
                color: label.revealed ? Theme.theme.colorScheme.primary : label.color
            }
            MouseArea {
                objectName: "scannerMark"
                anchors.fill: parent
                anchors.margins: -4
                onClicked: label.revealed = !label.revealed
            }
        }
        Text {
            visible: label.hasScanner
            width: Math.max(0, Math.min(implicitWidth, line.width - first.width - mark.width))
            text: (label.revealed ? " " + label.endpoint : "")
            color: Theme.theme.colorScheme.primary
            font.pixelSize: label.pixelSize
            elide: Text.ElideRight
        }
        Text {
            visible: label.hasScanner || label.status !== ""
            width: Math.max(0, Math.min(implicitWidth, line.width - first.width - mark.width))
            text: label.hasScanner ? label.tail + label.trailing : ""
            color: label.color
            font.pixelSize: label.pixelSize
            elide: Text.ElideRight
        }
        Text {
            visible: label.status !== ""
            text: "  \u00B7  " + label.status
            color: label.statusColor
            font.pixelSize: label.pixelSize
        }
    }
}
