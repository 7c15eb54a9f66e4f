import QtQuick
import QtQuick.Controls
import Wendrake

// The row of one outbound: flag, name, kind and state, and the delay area with the speed chip.
// A tap selects it and a long press opens its details; the delay area tests it (a long press
// there tests the upload).
Item {
    id: tile
    objectName: tileData.tileName
    property alias grid: tileData.grid
    property alias section: tileData.section
    property alias position: tileData.position
    property alias pingStyle: tileData.pingStyle
    property alias pinnedTags: tileData.pinnedTags
    property bool testActions: true
    property bool showPing: true
    readonly property alias tileState: tileData
    signal selectRequested(string tag)
    signal testRequested(string tag)
    signal uploadRequested(string tag)
    signal downloadRequested(string tag)
    signal infoRequested(string tag)
    signal insecureRequested(string tag)

    implicitHeight: 72
    visible: tileData.valid

    ProxyTileState {
        id: tileData
        dark: Theme.theme.dark
        onSurfaceVariant: Theme.theme.colorScheme.onSurfaceVariant
        primary: Theme.theme.colorScheme.primary
        showPing: tile.showPing
    }

    // Read once per tile: a theme read inside a row's bindings would copy the theme on every refresh.
    readonly property color onSurfaceColor: Theme.theme.colorScheme.onSurface
    readonly property color onSurfaceVariantColor: Theme.theme.colorScheme.onSurfaceVariant
    readonly property color selectedColor: Theme.theme.colorScheme.primaryContainer
    readonly property color pressedColor: Qt.rgba(onSurfaceColor.r, onSurfaceColor.g, onSurfaceColor.b, 0.08)
    readonly property color dimText: Qt.rgba(onSurfaceColor.r, onSurfaceColor.g, onSurfaceColor.b, 0.4)
    readonly property color dimVariant: Qt.rgba(onSurfaceVariantColor.r, onSurfaceVariantColor.g, onSurfaceVariantColor.b, 0.4)

    Rectangle {
        objectName: "tileBackground"
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        color: tileData.selected ? tile.selectedColor : "transparent"
    }
    MouseArea {
        objectName: "tileArea"
        anchors.fill: parent
        onClicked: tile.selectRequested(tileData.tag)
        onPressAndHold: tile.infoRequested(tileData.tag)
    }

    FlagSlot {
        id: slot
        tile: tileData
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        opacity: tileData.dimmed ? 0.4 : 1
        Loader {
            active: tileData.pinned
            x: -3
            y: -3
            sourceComponent: PinBadge {}
        }
    }

    Column {
        anchors.left: slot.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Item {
            width: parent.width
            height: title.height
            EmojiPictureItem {
                id: titleEmoji
                visible: tileData.titleEmoji !== ""
                width: visible ? implicitWidth : 0
                height: parent.height
                text: tileData.titleEmoji
                pixelSize: title.font.pixelSize
                opacity: tileData.dimmed ? 0.4 : 1
            }
            Text {
                id: title
                objectName: "tileTitle"
                x: titleEmoji.visible ? titleEmoji.width + 4 : 0
                width: parent.width - x
                text: tileData.titleText
                font.family: Theme.theme.fontFamily
                font.pixelSize: 15
                color: tileData.dimmed ? tile.dimText : tile.onSurfaceColor
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
        Row {
            width: parent.width
            spacing: 4
            // Made only for the rows that show them: most rows never do, and every part a tile
            // makes costs its first frame.
            Loader {
                id: insecure
                active: tileData.notSecure
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: InsecureProxyBadge {
                    dimmed: tileData.dimmed
                    onOpened: tile.insecureRequested(tileData.tag)
                }
            }
            ProxyTypeLabel {
                objectName: "tileType"
                width: parent.width - (insecure.visible ? insecure.width + 4 : 0)
                anchors.verticalCenter: parent.verticalCenter
                source: tileData
                statusColor: tileData.accentColor
                color: tileData.dimmed ? tile.dimVariant : tile.onSurfaceVariantColor
            }
        }
    }

    Column {
        id: trailing
        width: 88
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Rectangle {
            id: delayArea
            objectName: "delayArea"
            anchors.right: parent.right
            width: Math.max(40, delay.implicitWidth + 12)
            height: delay.implicitHeight + (tileData.showSpeeds ? 4 : 12)
            radius: 8
            color: delayPress.pressed ? tile.pressedColor : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: L10n.tr.text("pages.proxies.testDelay")
            DelayMark {
                id: delay
                tile: tileData
                anchors.centerIn: parent
            }
            MouseArea {
                id: delayPress
                anchors.fill: parent
                onClicked: if (tile.testActions) tile.testRequested(tileData.tag)
                onPressAndHold: if (tile.testActions) tile.uploadRequested(tileData.tag)
            }
        }
        Loader {
            active: tileData.showSpeeds
            visible: active
            anchors.right: parent.right
            width: 88
            sourceComponent: UploadSpeedChip {
                width: 88
                opacity: tileData.rowState === "resting" ? 0.55 : 1
                enabledInput: tile.testActions
                upload: tileData.uploadSpeed
                uploadTesting: tileData.uploadTesting
                uploadCached: tileData.uploadCached
                download: tileData.downloadSpeed
                downloadTesting: tileData.downloadTesting
                downloadCached: tileData.downloadCached
                onUploadAction: tile.uploadRequested(tileData.tag)
                onDownloadAction: tile.downloadRequested(tileData.tag)
            }
        }
    }
}
