import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// What the core reports of one outbound, followed live: name, kind and status, why it failed,
// why it is not secure, its facts and its speeds, with its actions.
AppDialog {
    id: dialog
    objectName: "proxyInfoDialog"

    property QtObject container: null
    property string openedWith
    readonly property alias infoModel: info
    readonly property color muted: Theme.theme.colorScheme.onSurfaceVariant

    maxContentWidth: 440 - leftPadding - rightPadding
    minContentWidth: Math.min(440, (parent ? parent.width : 640) - 80) - leftPadding - rightPadding
    topPadding: 20

    ProxyInfoModel {
        id: info
        container: dialog.container
        opened: dialog.openedWith
        dark: Theme.theme.dark
        primary: Theme.theme.colorScheme.primary
        error: Theme.theme.colorScheme.error
        onCloseRequested: dialog.route.dismiss()
    }

    component Chip: Rectangle {
        id: chip
        property string label
        property color tint
        property bool dot: false
        implicitWidth: chipRow.implicitWidth + 16
        implicitHeight: chipRow.implicitHeight + 6
        radius: 10
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 5
            Rectangle {
                visible: chip.dot
                anchors.verticalCenter: parent.verticalCenter
                width: 6; height: 6; radius: 3
                color: chip.tint
            }
            TextEdit {
                text: chip.label
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                color: chip.tint
                font.family: Theme.theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }

    component SpeedTile: Rectangle {
        id: tile
        property var look: ({icon: "timer", labelKey: "dialogs.proxyInfo.ping", unit: "", valueText: "", accent: "transparent",
                             dim: false, centre: "", hintKey: "", testing: false, tappable: false, backgroundAlpha: 0,
                             action: ""})
        readonly property color accent: look.accent
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 92
        radius: 16
        color: Qt.tint(Theme.theme.colorScheme.surfaceContainerHigh,
                       Qt.rgba(accent.r, accent.g, accent.b, look.backgroundAlpha))
        objectName: "speedTile_" + look.action
        Column {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            Row {
                width: parent.width
                spacing: 4
                ProxyGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: tile.look.icon; size: 14; color: tile.accent
                    opacity: tile.look.dim ? 0.45 : 1
                }
                Text {
                    width: parent.width - 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr.text(tile.look.labelKey)
                    elide: Text.ElideRight
                    color: dialog.muted
                    font.family: Theme.theme.fontFamily
                    font.pixelSize: 12
                }
            }
            Item {
                width: parent.width
                height: 44
                Item {
                    id: centre
                    anchors.fill: parent
                    property string shown: tile.look.centre
                    BusyIndicator {
                        visible: centre.shown === "spinner"
                        running: visible
                        anchors.centerIn: parent
                        width: 24; height: 24
                    }
                    // A letter, not a shape: the software renderer clips text but not shapes.
                    Text {
                        objectName: "tileCross"
                        visible: centre.shown === "cross"
                        anchors.centerIn: parent
                        text: "\u2715"
                        color: Theme.theme.colorScheme.error
                        font.pixelSize: 22
                    }
                    Text {
                        objectName: "tileHint"
                        visible: centre.shown === "hint" || centre.shown === "dash"
                        anchors.centerIn: parent
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: centre.shown === "hint" ? L10n.tr.text(tile.look.hintKey) : "—"
                        color: Theme.theme.colorScheme.primary
                        font.family: Theme.theme.fontFamily
                        font.pixelSize: 12
                    }
                    Row {
                        visible: centre.shown === "value"
                        anchors.centerIn: parent
                        opacity: tile.look.dim ? 0.45 : 1
                        scale: Math.min(1, centre.width / Math.max(1, implicitWidth))
                        Text {
                            id: valueLabel
                            objectName: "tileValue"
                            text: tile.look.valueText
                            color: tile.accent
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 26
                            font.weight: Font.Bold
                        }
                        Text {
                            anchors.baseline: valueLabel.baseline
                            text: " " + tile.look.unit
                            color: tile.accent
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (tile.look.tappable && !tile.look.testing) {
                if (tile.look.action === "ping") info.testPing()
                else if (tile.look.action === "upload") info.testUpload()
                else info.testDownload()
            }
            onPressAndHold: if (tile.look.action !== "ping") info.chooseSize()
        }
    }

    contentItem: Flickable {
        implicitWidth: body.implicitWidth
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 14

            RowLayout {
                objectName: "proxyInfoHeader"
                Layout.fillWidth: true
                spacing: 12
                IPCountryFlag {
                    Layout.alignment: Qt.AlignTop
                    size: 48
                    radius: 8
                    countryCode: info.countryCode
                    organisation: info.organisation
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    TextEdit {
                        objectName: "proxyInfoTitle"
                        Layout.fillWidth: true
                        text: info.title
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        // Two lines at most.
                        Layout.maximumHeight: font.pixelSize * 2.7
                        clip: true
                        color: Theme.theme.colorScheme.onSurface
                        font.family: Theme.theme.fontFamily
                        font.pixelSize: 20
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        Chip {
                            objectName: "proxyInfoType"
                            visible: info.typeText !== ""
                            label: info.typeText
                            tint: dialog.muted
                        }
                        Chip {
                            objectName: "proxyInfoStatus"
                            label: L10n.tr.text(info.statusKey)
                            tint: info.statusColour
                            dot: true
                        }
                    }
                }
            }

            Rectangle {
                objectName: "proxyInfoFailure"
                visible: info.failure !== ""
                Layout.fillWidth: true
                implicitHeight: failureColumn.implicitHeight + 24
                radius: 16
                color: Qt.rgba(Theme.theme.colorScheme.errorContainer.r, Theme.theme.colorScheme.errorContainer.g,
                               Theme.theme.colorScheme.errorContainer.b, 0.6)
                ColumnLayout {
                    id: failureColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    RowLayout {
                        spacing: 8
                        ProxyGlyph { name: "error"; size: 18; color: Theme.theme.colorScheme.onErrorContainer }
                        Text {
                            Layout.fillWidth: true
                            text: L10n.tr.text("dialogs.proxyInfo.error")
                            color: Theme.theme.colorScheme.onErrorContainer
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                        ToolButton {
                            objectName: "proxyInfoCopyFailure"
                            implicitWidth: 32
                            implicitHeight: 32
                            ToolTip.text: L10n.tr.text("common.addToClipboard")
                            ToolTip.visible: hovered
                            onClicked: info.copyFailure()
                            contentItem: Item {
                                ProxyGlyph { anchors.centerIn: parent; name: "copy"; size: 16; color: Theme.theme.colorScheme.onErrorContainer }
                            }
                        }
                    }
                    TextEdit {
                        objectName: "proxyInfoFailureText"
                        Layout.fillWidth: true
                        text: info.failure
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        // Left to right whatever its letters.
                        LayoutMirroring.enabled: false
                        horizontalAlignment: TextEdit.AlignLeft
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: Theme.theme.colorScheme.onErrorContainer
                    }
                }
            }

            InsecureProxyNote {
                objectName: "proxyInfoInsecure"
                visible: info.notSecure
                Layout.fillWidth: true
                reason: info.insecureReason
                emphasised: true
            }

            Rectangle {
                objectName: "proxyInfoFacts"
                visible: info.facts.length > 0
                Layout.fillWidth: true
                implicitHeight: factsColumn.implicitHeight
                radius: 16
                color: Qt.rgba(Theme.theme.colorScheme.surfaceContainerHighest.r,
                               Theme.theme.colorScheme.surfaceContainerHighest.g,
                               Theme.theme.colorScheme.surfaceContainerHighest.b, 0.6)
                Column {
                    id: factsColumn
                    width: parent.width
                    Repeater {
                        model: info.facts
                        delegate: Item {
                            id: factRow
                            required property var modelData
                            required property int index
                            objectName: "fact_" + modelData.labelKey
                            width: factsColumn.width
                            height: 44
                            Rectangle {
                                visible: factRow.index > 0
                                x: 44
                                width: parent.width - 44
                                height: 1
                                color: Theme.theme.colorScheme.outlineVariant
                            }
                            ProxyGlyph {
                                id: factIcon
                                x: 14
                                anchors.verticalCenter: parent.verticalCenter
                                name: factRow.modelData.icon
                                size: 18
                                color: Theme.theme.colorScheme.primary
                            }
                            Text {
                                id: factLabel
                                anchors.left: factIcon.right
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.tr.text(factRow.modelData.labelKey)
                                color: dialog.muted
                                font.family: Theme.theme.fontFamily
                                font.pixelSize: 13
                            }
                            TextEdit {
                                objectName: "factValue"
                                anchors.left: factLabel.right
                                anchors.leftMargin: 12
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalAlignment: TextEdit.AlignRight
                                text: factRow.modelData.value
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.NoWrap
                                clip: true
                                color: Theme.theme.colorScheme.onSurface
                                font.family: Theme.theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }

            Text {
                text: L10n.tr.text("dialogs.proxyInfo.speed")
                color: Theme.theme.colorScheme.onSurface
                font.family: Theme.theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            RowLayout {
                objectName: "proxyInfoSpeeds"
                Layout.fillWidth: true
                spacing: 8
                SpeedTile { look: info.tiles[0] }
                SpeedTile { look: info.tiles[1] }
                SpeedTile { look: info.tiles[2] }
            }

            ItemDelegate {
                objectName: "proxyInfoPsiphon"
                visible: info.showPsiphon
                Layout.fillWidth: true
                onClicked: info.pickPsiphonRegion()
                contentItem: RowLayout {
                    spacing: 12
                    ProxyGlyph { name: "place"; size: 22; color: Theme.theme.colorScheme.primary }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            text: L10n.tr.text("dialogs.proxyInfo.changeCountry")
                            color: Theme.theme.colorScheme.onSurface
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 14
                        }
                        Text {
                            text: info.psiphonRegion
                            color: dialog.muted
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    IPCountryFlag {
                        visible: info.psiphonFlag !== ""
                        size: 36
                        countryCode: info.psiphonFlag.toLowerCase()
                    }
                }
            }

            RowLayout {
                objectName: "proxyInfoKeepLoaded"
                visible: info.showKeepLoaded
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: L10n.tr.text("dialogs.proxyInfo.keepLoaded")
                        color: Theme.theme.colorScheme.onSurface
                        font.family: Theme.theme.fontFamily
                        font.pixelSize: 14
                    }
                    Text {
                        Layout.fillWidth: true
                        text: L10n.tr.text("dialogs.proxyInfo.keepLoadedBody")
                        wrapMode: Text.Wrap
                        color: dialog.muted
                        font.family: Theme.theme.fontFamily
                        font.pixelSize: 12
                    }
                }
                Switch {
                    objectName: "proxyInfoPin"
                    checked: info.pinned
                    enabled: !info.pinBusy
                    onToggled: info.setPinned(checked)
                }
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "proxyInfoEdit"
            visible: info.canShare
            text: L10n.tr.text("pages.proxies.single.edit")
            onClicked: info.edit()
        },
        DialogButton {
            objectName: "proxyInfoShare"
            visible: info.canShare
            text: L10n.tr.text("pages.proxies.single.share")
            onClicked: info.share()
        },
        DialogButton {
            objectName: "proxyInfoClose"
            text: L10n.tr.text("common.close")
            onClicked: dialog.route.dismiss()
        }
    ]
}
