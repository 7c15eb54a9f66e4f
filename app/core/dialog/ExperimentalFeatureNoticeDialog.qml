import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Before connecting with experimental options: connect anyway, cancel, or go to the settings.
// "Don't show again" writes its preference at once and follows it while open.
AppDialog {
    id: dialog
    objectName: "experimentalNoticeDialog"

    // The preference "disable_experimental_feature_notice".
    property QtObject preference: null

    title: L10n.tr.text("dialogs.experimentalNotice.title")
    minContentWidth: 468
    maxContentWidth: 468

    contentItem: Flickable {
        implicitWidth: 468
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 8
            Label {
                objectName: "experimentalNoticeMessage"
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                text: L10n.tr.text("dialogs.experimentalNotice.msg")
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: dialog.Material.secondaryTextColor
            }
            CheckDelegate {
                id: dontShow
                objectName: "experimentalNoticeDisable"
                Layout.fillWidth: true
                topPadding: 4
                bottomPadding: 4
                leftPadding: 0
                text: L10n.tr.text("dialogs.experimentalNotice.disable")
                checked: dialog.preference ? dialog.preference.value === true : false
                onToggled: {
                    if (dialog.preference)
                        dialog.preference.updateValue(checked)
                    checked = Qt.binding(() => dialog.preference ? dialog.preference.value === true : false)
                }
            }
            ItemDelegate {
                id: settingsRow
                objectName: "experimentalNoticeSettings"
                Layout.fillWidth: true
                topPadding: 4
                bottomPadding: 4
                leftPadding: 0
                text: L10n.tr.text("pages.settings.title")
                contentItem: RowLayout {
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        text: settingsRow.text
                        font: settingsRow.font
                        color: dialog.Material.foreground
                    }
                    Glyph {
                        name: "arrowForward"
                        size: 20
                        color: dialog.Material.secondaryTextColor
                    }
                }
                onClicked: dialog.route.pop({ action: "settings" })
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "experimentalNoticeCancel"
            text: DialogSupport.toolkitCancel().toUpperCase()
            onClicked: dialog.route.pop({ action: "cancel" })
        },
        DialogButton {
            objectName: "experimentalNoticeConnect"
            text: L10n.tr.text("connection.connect")
            onClicked: dialog.route.pop({ action: "connect" })
        }
    ]
}
