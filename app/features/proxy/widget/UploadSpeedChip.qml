import QtQuick
import QtQuick.Controls
import Wendrake

// The measured speeds of a proxy in Mbps with arrows; a tap tests the upload (or both), a long
// press the download.
Item {
    id: chip
    property var speeds: SpeedChipSupport.chip(upload, uploadTesting, uploadCached, download, downloadTesting,
                                                 downloadCached, Theme.theme.dark)
    property real upload: 0
    property bool uploadTesting: false
    property bool uploadCached: false
    property real download: 0
    property bool downloadTesting: false
    property bool downloadCached: false
    property bool enabledInput: true
    signal uploadAction()
    signal downloadAction()

    implicitWidth: Math.min(88, row.implicitWidth)
    implicitHeight: 16
    ToolTip.text: L10n.tr.text(speeds.tooltipKey)
    ToolTip.visible: hover.containsMouse && ToolTip.text !== ""
    ToolTip.delay: 600

    function colourOf(speed, testing) {
        if (testing) return Theme.theme.colorScheme.primary
        if (speed < 0) return Theme.theme.colorScheme.error
        if (speed > 0) return SpeedChipSupport.speedColor(speed, Theme.theme.dark)
        return Theme.theme.colorScheme.onSurfaceVariant
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        scale: Math.min(1, chip.width / Math.max(1, implicitWidth))
        LayoutMirroring.enabled: false
        ProxyGlyph {
            visible: chip.speeds.none || chip.speeds.bothFailed
            anchors.verticalCenter: parent.verticalCenter
            name: "speed"; size: 12
            color: chip.speeds.bothFailed ? Theme.theme.colorScheme.error : Theme.theme.colorScheme.onSurfaceVariant
            opacity: chip.speeds.bothFailed && chip.uploadCached && chip.downloadCached ? 0.45 : 1
        }
        ProxyGlyph {
            visible: chip.speeds.bothFailed
            anchors.verticalCenter: parent.verticalCenter
            name: "close"; size: 12; color: Theme.theme.colorScheme.error
            opacity: chip.uploadCached && chip.downloadCached ? 0.45 : 1
        }
        Repeater {
            model: chip.speeds.bothFailed ? [] : [
                {shown: chip.speeds.upShown, speed: chip.upload, testing: chip.uploadTesting, cached: chip.uploadCached, arrow: "arrowUp"},
                {shown: chip.speeds.downShown, speed: chip.download, testing: chip.downloadTesting, cached: chip.downloadCached, arrow: "arrowDown"}]
            delegate: Row {
                required property var modelData
                visible: modelData.shown
                spacing: 1
                opacity: modelData.cached && !modelData.testing ? 0.45 : 1
                readonly property color tint: chip.colourOf(modelData.speed, modelData.testing)
                ProxyGlyph { anchors.verticalCenter: parent.verticalCenter; name: modelData.arrow; size: 10; color: parent.tint }
                BusyIndicator {
                    visible: modelData.testing
                    running: visible && AmbientGates.appSeen
                    width: 9; height: 9
                    anchors.verticalCenter: parent.verticalCenter
                }
                ProxyGlyph {
                    visible: !modelData.testing && modelData.speed < 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: "close"; size: 12; color: parent.tint
                }
                Text {
                    visible: !modelData.testing && modelData.speed > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: SpeedChipSupport.mbps(modelData.speed)
                    color: parent.tint
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
        }
        Text {
            visible: !chip.speeds.bothFailed && (chip.upload > 0 || chip.download > 0)
            anchors.verticalCenter: parent.verticalCenter
            text: " Mbps"
            color: Theme.theme.colorScheme.onSurfaceVariant
            font.pixelSize: chip.speeds.both ? 8 : 9
            font.letterSpacing: 0.3
            opacity: chip.speeds.allOld ? 0.45 : 1
        }
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        enabled: chip.enabledInput
        hoverEnabled: true
        onClicked: {
            if (chip.speeds.tap === "downloadThenUpload") {
                chip.downloadAction()
                chip.uploadAction()
            } else if (chip.speeds.tap === "upload") {
                chip.uploadAction()
            }
        }
        onPressAndHold: if (chip.speeds.longPress) chip.downloadAction()
    }
}
