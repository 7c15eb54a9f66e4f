import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Wendrake

// The add-profile sheet: the options (clipboard, file, manual entry), the manual form, or the
// progress of a running add. It closes itself after a successful add.
Item {
    id: modal
    objectName: "addProfileModal"

    required property DialogRoute route
    property QtObject container: null
    property string url: ""
    property bool hasUrl: false

    readonly property real availableHeight: Window.window ? Window.window.height : 720
    readonly property bool mobile: Window.window ? Window.window.width < 600 : false

    AddProfileSheetModel {
        id: sheetModel
        objectName: "addProfileSheetModel"
        container: modal.container
        url: modal.url
        hasUrl: modal.hasUrl
        onCloseRequested: Qt.callLater(() => modal.route.pop(true))
    }

    Component.onCompleted: sheetModel.opened()

    implicitHeight: sheetModel.loading ? loadingView.implicitHeight
                                  : sheetModel.manual ? manualLoader.implicitHeight
                                                 : sheetModel.sheetFraction(width, availableHeight) * availableHeight

    // The options page.
    ColumnLayout {
        id: options
        objectName: "addProfileOptions"
        anchors.fill: parent
        visible: !sheetModel.loading && !sheetModel.manual
        spacing: 0

        Item { Layout.preferredHeight: 16 }
        RowLayout {
            objectName: "addProfileFixBtns"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.preferredHeight: sheetModel.buttonHeight(modal.width)
            Layout.maximumHeight: Layout.preferredHeight
            Layout.fillHeight: false
            spacing: 16
            Repeater {
                model: [
                    { key: "add_from_clipboard_button", title: "common.clipboard", icon: "paste" },
                    { key: "add_from_file_button", title: "common.file", icon: "document" },
                    { key: "add_manually_button", title: "common.manually", icon: "plus" }
                ]
                ItemDelegate {
                    id: tile
                    required property var modelData
                    objectName: modelData.key
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Accessible.name: L10n.tr.text(modelData.title)
                    background: Rectangle {
                        radius: 18
                        color: tile.down ? Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                                                   Theme.theme.colorScheme.primary.b, 0.12)
                                         : tile.hovered ? Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                                                                  Theme.theme.colorScheme.primary.b, 0.06)
                                                        : "transparent"
                        border.width: tile.visualFocus ? 2 : 1
                        border.color: tile.visualFocus ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.outline
                    }
                    contentItem: ColumnLayout {
                        spacing: modal.mobile ? 4 : 8
                        Item { Layout.fillHeight: true }
                        ProfileGlyph {
                            Layout.alignment: Qt.AlignHCenter
                            name: tile.modelData.icon
                            size: modal.mobile ? 32 : 40
                            color: Theme.theme.colorScheme.primary
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: L10n.tr.text(tile.modelData.title)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.theme.colorScheme.onSurface
                            font.pixelSize: Theme.theme.bodySize
                        }
                        Item { Layout.fillHeight: true }
                    }
                    onClicked: {
                        if (modelData.key === "add_from_clipboard_button")
                            sheetModel.pasteClipboard()
                        else if (modelData.key === "add_from_file_button")
                            filePicker.open()
                        else
                            sheetModel.goManual()
                    }
                }
            }
        }
        // On a television: the phone import.
        Loader {
            objectName: "phoneImportPanelLoader"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            active: sheetModel.showPhonePanel
            visible: active
            sourceComponent: PhoneImportPanel {
                container: modal.container
            }
        }
        // The free profiles while their switch is on; otherwise an empty space.
        Loader {
            objectName: "freeBtnsLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: sheetModel.showFreeGrid
            visible: active
            sourceComponent: FreeBtns {
                container: modal.container
            }
        }
        Item {
            Layout.fillHeight: true
            visible: !sheetModel.showFreeGrid
        }
        // The help row.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            Item { Layout.fillWidth: true }
            Button {
                id: helpChip
                objectName: "help"
                flat: true
                font.capitalization: Font.MixedCase
                text: L10n.tr.text("common.help")
                onClicked: sheetModel.help()
                background: Rectangle {
                    implicitHeight: 32
                    radius: 8
                    color: helpChip.down ? Theme.theme.colorScheme.surfaceContainerHighest : "transparent"
                    border.width: 1
                    border.color: Theme.theme.colorScheme.outline
                }
                contentItem: RowLayout {
                    spacing: 6
                    ProfileGlyph {
                        name: "help"
                        size: 18
                        color: Theme.theme.colorScheme.primary
                    }
                    Label {
                        text: helpChip.text
                        color: Theme.theme.colorScheme.onSurface
                        font: helpChip.font
                    }
                }
            }
        }
    }

    Loader {
        id: manualLoader
        anchors.left: parent.left
        anchors.right: parent.right
        active: !sheetModel.loading && sheetModel.manual
        visible: active
        // A new form each time it is shown: it starts empty.
        sourceComponent: AddProfileManual {
            container: modal.container
        }
    }

    ProfileLoading {
        id: loadingView
        anchors.left: parent.left
        anchors.right: parent.right
        visible: sheetModel.loading
        sheet: sheetModel
    }

    FileDialog {
        id: filePicker
        objectName: "addProfileFilePicker"
        fileMode: FileDialog.OpenFile
        nameFilters: ["(" + sheetModel.fileExtensions.map(e => "*." + e).join(" ") + ")"]
        onAccepted: sheetModel.importFile(selectedFile)
    }
}
