import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// A newer release: the running and the new version, what is new, and the update's progress with
// the actions its state allows. While the update downloads or starts, only its own buttons close it.
AppDialog {
    id: dialog
    objectName: "newVersionDialog"

    property QtObject container: null
    property var release: null
    property bool canIgnore: false
    property string currentVersion: ""

    readonly property color errorColor: dark ? "#FFB4AB" : "#BA1A1A"

    NewVersionDialogModel {
        id: vm
        objectName: "newVersionModel"
        container: dialog.container
        release: dialog.release
        canIgnore: dialog.canIgnore
        linkColor: dialog.primary
        onCloseRequested: dialog.route.pop(true)
    }

    title: L10n.tr.text("dialogs.newVersion.title")
    dismissible: !vm.busy

    component VersionLine: Row {
        property string caption
        property string value
        spacing: 0
        Label {
            anchors.baseline: valueLabel.baseline
            text: parent.caption + " "
            font.pixelSize: 12
            color: dialog.Material.secondaryTextColor
        }
        Label {
            id: valueLabel
            text: parent.value
            font.pixelSize: 12
            font.weight: Font.Medium
            color: dialog.Material.foreground
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "newVersionMessage"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: L10n.tr.text("dialogs.newVersion.msg")
            font.pixelSize: 14
            color: dialog.Material.secondaryTextColor
        }
        ColumnLayout {
            spacing: 4
            VersionLine {
                objectName: "newVersionCurrent"
                caption: L10n.tr.text("dialogs.newVersion.currentVersion")
                value: dialog.currentVersion
            }
            VersionLine {
                objectName: "newVersionNew"
                caption: L10n.tr.text("dialogs.newVersion.newVersion")
                value: vm.newVersion
            }
        }
        Label {
            objectName: "newVersionChangelogTitle"
            visible: vm.hasChangelog
            text: L10n.tr.text("dialogs.newVersion.changelog")
            font.pixelSize: 14
            font.weight: Font.Medium
            color: dialog.Material.foreground
        }
        Flickable {
            id: changelogArea
            objectName: "newVersionChangelog"
            visible: vm.hasChangelog
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(280, changelogText.implicitHeight)
            contentHeight: changelogText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: changelogArea.contentHeight > changelogArea.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            Text {
                id: changelogText
                objectName: "newVersionChangelogText"
                width: changelogArea.width - 12
                text: vm.changelog
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: dialog.Material.foreground
                linkColor: dialog.primary
                onLinkActivated: link => vm.openLink(link)
                HoverHandler {
                    cursorShape: changelogText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }
        ProgressBar {
            objectName: "newVersionProgress"
            visible: vm.stateName === "downloading"
            Layout.fillWidth: true
            indeterminate: !vm.progressKnown
            value: vm.progress
        }
        Label {
            objectName: "newVersionState"
            visible: text.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: vm.stateLine
            font.pixelSize: 13
            color: vm.stateFailed ? dialog.errorColor : dialog.Material.secondaryTextColor
        }
    }

    buttons: Repeater {
        model: vm.actions
        DialogButton {
            id: actionButton
            required property var modelData
            objectName: "newVersion_" + modelData.id
            text: modelData.label
            onClicked: vm.trigger(modelData.id)
            // The filled button is drawn here: the style's raised one needs effects the software
            // renderer lacks.
            contentItem: Label {
                text: actionButton.text
                font: actionButton.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: actionButton.modelData.filled ? (dialog.dark ? "#162178" : "white") : actionButton.Material.foreground
            }
            background: Rectangle {
                implicitWidth: 64
                implicitHeight: 40
                radius: 20
                color: actionButton.modelData.filled ? dialog.primary
                                                      : (actionButton.down || actionButton.hovered ? Qt.rgba(0.5, 0.5, 0.6, 0.12) : "transparent")
                opacity: actionButton.modelData.filled && actionButton.down ? 0.85 : 1
            }
        }
    }
}
