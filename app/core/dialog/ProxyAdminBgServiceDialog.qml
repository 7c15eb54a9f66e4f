import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Some outbounds of the profile work better with administrator rights: run as administrator,
// continue without, or cancel; the answer may be remembered for the profile.
AppDialog {
    id: dialog
    objectName: "proxyAdminBgServiceDialog"

    property var proxies: []
    property bool neverAskAgain: false
    property bool expanded: false

    function answer(result) {
        route.pop({ action: result, neverAskAgain: neverAskAgain })
    }

    title: L10n.tr.text("dialogs.adminBgService.proxyNeedsAdmin.title")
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
            spacing: 0
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                text: L10n.tr.text("dialogs.adminBgService.proxyNeedsAdmin.msg")
                wrapMode: Text.Wrap
                color: dialog.Material.secondaryTextColor
            }
            DialogButton {
                objectName: "adminToggleConfigs"
                Layout.alignment: Qt.AlignLeft
                // Its label lines up with the message above it.
                Layout.leftMargin: -leftPadding
                visible: dialog.proxies.length > 0
                text: dialog.expanded ? L10n.tr.text("dialogs.adminBgService.proxyNeedsAdmin.hideConfigs")
                                      : L10n.tr.text("dialogs.adminBgService.proxyNeedsAdmin.seeConfigs")
                onClicked: dialog.expanded = !dialog.expanded
            }
            Repeater {
                model: dialog.expanded ? dialog.proxies : []
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    objectName: "adminProxy_" + index
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    spacing: 0
                    Label {
                        objectName: "adminProxyTitle"
                        Layout.fillWidth: true
                        text: modelData.title
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "adminProxyDetail"
                        Layout.fillWidth: true
                        visible: modelData.detail.length > 0
                        text: modelData.detail
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: dialog.Material.secondaryTextColor
                    }
                }
            }
            CheckDelegate {
                objectName: "adminNeverAskAgain"
                Layout.fillWidth: true
                leftPadding: 0
                topPadding: 4
                bottomPadding: 4
                text: L10n.tr.text("dialogs.adminBgService.proxyNeedsAdmin.neverAskAgain")
                checked: dialog.neverAskAgain
                Material.accent: dialog.primary
                onToggled: dialog.neverAskAgain = checked
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "adminCancel"
            text: DialogSupport.toolkitCancel()
            onClicked: dialog.answer("cancel")
        },
        DialogButton {
            objectName: "adminContinueWithout"
            text: L10n.tr.text("dialogs.adminBgService.proxyNeedsAdmin.continueWithoutAdmin")
            onClicked: dialog.answer("continueWithout")
        },
        DialogButton {
            objectName: "adminRunAsAdmin"
            text: L10n.tr.text("dialogs.adminBgService.proxyNeedsAdmin.runAsAdmin")
            onClicked: dialog.answer("runAsAdmin")
        }
    ]
}
