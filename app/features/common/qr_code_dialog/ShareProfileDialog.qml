import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Wendrake

// Shares a profile or one proxy: the subscription link as a QR code and a copy tile, the
// configuration's QR code when asked for and small enough, and the configuration to copy or save.
AppDialog {
    id: dialog
    objectName: "shareProfileDialog"

    property QtObject container: null
    property QtObject loader: null
    property string name
    property string shareTitle: ""
    property string configHint: ""
    property bool showConfigQr: false
    property string shareLink: ""
    // 28 % of the window's height, 160 to 208 px.
    readonly property int qrSide: Math.round(Math.max(160, Math.min(208, 0.28 * (parent ? parent.height : 720))))
    readonly property alias shareModel: model

    readonly property color muted: Theme.theme.colorScheme.onSurfaceVariant
    readonly property color errorColor: Theme.theme.colorScheme.error

    ShareProfileModel {
        id: model
        objectName: "shareProfileModel"
        container: dialog.container
        name: dialog.name
        showConfigQr: dialog.showConfigQr
        loader: dialog.loader
    }

    CopiedFlag {
        id: configCopied
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON (*.json)"]
        defaultSuffix: "json"
        currentFolder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
        selectedFile: currentFolder + "/" + model.fileName
        onAccepted: model.saveTo(selectedFile)
    }

    minContentWidth: 380 - leftPadding - rightPadding
    maxContentWidth: minContentWidth
    topPadding: 20
    bottomPadding: 20

    component QrBlock: ColumnLayout {
        property string text
        readonly property bool valid: qrItem.valid
        Layout.fillWidth: true
        spacing: 8
        QrCode {
            id: qrItem
            objectName: "qrCode"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: dialog.qrSide
            implicitHeight: dialog.qrSide
            data: parent.text
            finderColor: Theme.theme.dark ? Qt.darker(Theme.theme.colorScheme.primary, 2.2) : Theme.theme.colorScheme.primary
            moduleColor: "#1B1B1F"
            badgeColor: Theme.theme.colorScheme.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.text("pages.profiles.share.scanHint")
            font.pixelSize: 12
            color: dialog.muted
        }
    }

    component ActionButton: RoundButton {
        property string glyph
        property string tip
        flat: false
        padding: 0
        implicitWidth: 40
        implicitHeight: 40
        ToolTip.visible: hovered
        ToolTip.text: tip
        Accessible.name: tip
        background: Rectangle {
            radius: 20
            color: Theme.theme.colorScheme.secondaryContainer
        }
        contentItem: Item {
            LineGlyph {
                anchors.centerIn: parent
                name: parent.parent.glyph
                size: 20
                color: Theme.theme.colorScheme.onSecondaryContainer
            }
        }
    }

    contentItem: Flickable {
        implicitWidth: dialog.minContentWidth
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "shareTitle"
                        Layout.fillWidth: true
                        text: dialog.shareTitle.length > 0 ? dialog.shareTitle : L10n.tr.text("pages.profiles.share.title")
                        font.pixelSize: 12
                        color: dialog.muted
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "shareName"
                        Layout.fillWidth: true
                        text: dialog.name
                        font.pixelSize: 22
                        font.family: "Emoji"
                        color: Theme.theme.colorScheme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                ToolButton {
                    objectName: "shareClose"
                    Layout.alignment: Qt.AlignTop
                    ToolTip.visible: hovered
                    ToolTip.text: DialogSupport.toolkitClose()
                    Accessible.name: ToolTip.text
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        LineGlyph { anchors.centerIn: parent; name: "close"; size: 20; color: Theme.theme.colorScheme.onSurface }
                    }
                    onClicked: dialog.route.dismiss()
                }
            }

            QrBlock {
                objectName: "linkQr"
                visible: dialog.shareLink.length > 0 && valid
                text: dialog.shareLink
            }

            CopyTile {
                objectName: "linkTile"
                Layout.fillWidth: true
                visible: dialog.shareLink.length > 0
                label: L10n.tr.text("pages.profiles.share.link")
                value: dialog.shareLink
                copyText: dialog.shareLink
                copy: text => model.copyText(text)
                trailing: LineGlyph {
                    name: "copy"
                    size: 20
                    color: dialog.muted
                }
            }

            QrBlock {
                objectName: "configQr"
                visible: model.configQr.length > 0 && valid
                text: model.configQr
            }

            RowLayout {
                objectName: "configRow"
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: L10n.tr.text("pages.profiles.share.config")
                        font.pixelSize: 16
                        color: Theme.theme.colorScheme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "configSize"
                        visible: model.status === "loaded"
                        text: model.sizeText
                        LayoutMirroring.enabled: false
                        font.pixelSize: 12
                        color: dialog.muted
                    }
                }
                Item {
                    Layout.preferredWidth: actions.implicitWidth
                    Layout.preferredHeight: 40
                    BusyIndicator {
                        objectName: "configLoading"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        running: opacity > 0
                        opacity: model.status === "loading" ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                    RowLayout {
                        id: actions
                        objectName: "configActions"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        opacity: model.status === "loaded" ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        ActionButton {
                            objectName: "copyConfig"
                            visible: model.canCopy
                            glyph: configCopied.value ? "check" : "copy"
                            tip: configCopied.value ? L10n.tr.text("dialogs.qrCode.copied") : L10n.tr.text("pages.profiles.share.copy")
                            onClicked: if (model.copyConfig()) configCopied.mark()
                        }
                        ActionButton {
                            objectName: "saveConfig"
                            glyph: "save"
                            tip: L10n.tr.text("pages.profiles.share.saveFile")
                            onClicked: saveDialog.open()
                        }
                    }
                }
            }

            Label {
                objectName: "configHint"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.configHint.length > 0 ? dialog.configHint : L10n.tr.text("pages.profiles.share.configHint")
                font.pixelSize: 12
                color: dialog.muted
            }

            Label {
                objectName: "configFailed"
                Layout.fillWidth: true
                visible: model.status === "failed"
                wrapMode: Text.Wrap
                text: L10n.tr.text("pages.profiles.share.configFailed")
                font.pixelSize: 14
                color: dialog.errorColor
            }

            RowLayout {
                objectName: "tooLargeNote"
                Layout.fillWidth: true
                visible: model.tooLargeToCopy
                spacing: 8
                LineGlyph { name: "info"; size: 18; color: dialog.muted }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: L10n.tr.text("pages.profiles.share.tooLargeToCopy")
                    font.pixelSize: 12
                    color: dialog.muted
                }
            }
        }
    }
}
