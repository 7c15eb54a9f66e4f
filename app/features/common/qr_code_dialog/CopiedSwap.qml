import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendrake

// A label that swaps to "Copied" while `copied` is set: the one going fades out and slides away by
// 40 % of its height while the other comes in.
Item {
    id: swap

    property string label
    property bool copied: false
    property font font
    property color labelColor: Material.foreground
    property int alignment: Text.AlignLeft
    readonly property bool dark: Material.theme === Material.Dark

    implicitWidth: Math.max(plain.implicitWidth, done.implicitWidth)
    implicitHeight: plain.implicitHeight
    clip: true

    Label {
        id: plain
        width: parent.width
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: swap.label
        font: swap.font
        color: swap.labelColor
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: swap.alignment
        opacity: swap.copied ? 0 : 1
        y: swap.copied ? -0.4 * height : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Behavior on y { NumberAnimation { duration: 200 } }
    }
    Label {
        id: done
        objectName: "copiedText"
        width: parent.width
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: L10n.tr.text("dialogs.qrCode.copied")
        font: swap.font
        color: swap.dark ? "#81C784" : "#2E7D32"
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: swap.alignment
        opacity: swap.copied ? 1 : 0
        y: swap.copied ? 0 : 0.4 * height
        Accessible.ignored: !swap.copied
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Behavior on y { NumberAnimation { duration: 200 } }
    }
}
