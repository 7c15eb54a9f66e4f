import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The add's progress: the retry box while a download is tried again, a running bar and Cancel.
ColumnLayout {
    id: view
    objectName: "profileLoading"

    required property AddProfileSheetModel sheet

    spacing: 0

    Item { Layout.preferredHeight: 24 }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        horizontalAlignment: Text.AlignHCenter
        text: L10n.tr.text("pages.profileDetails.form.loading")
        color: Theme.theme.colorScheme.onSurface
        font.pixelSize: Theme.theme.bodySize + 2
    }
    Item {
        Layout.preferredHeight: 12
        visible: view.sheet.retrying
    }
    // No live regions before Qt 6.5: the box's accessible name follows the attempts.
    Rectangle {
        objectName: "profileRetryBox"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: view.sheet.retrying
        implicitHeight: retryRow.implicitHeight + 24
        radius: 14
        color: Qt.rgba(Theme.theme.colorScheme.errorContainer.r, Theme.theme.colorScheme.errorContainer.g,
                       Theme.theme.colorScheme.errorContainer.b, 0.6)
        Accessible.role: Accessible.StaticText
        Accessible.name: view.sheet.retryFailed + "\n" + view.sheet.retryNext
        RowLayout {
            id: retryRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            ProfileGlyph {
                Layout.alignment: Qt.AlignTop
                name: "refresh"
                size: 20
                color: Theme.theme.colorScheme.onErrorContainer
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "profileRetryFailed"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: view.sheet.retryFailed
                    color: Theme.theme.colorScheme.onErrorContainer
                    font.pixelSize: Theme.theme.bodySize
                }
                Label {
                    objectName: "profileRetryNext"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: view.sheet.retryNext
                    color: Theme.theme.colorScheme.onErrorContainer
                    font.pixelSize: Theme.theme.labelSize
                }
            }
        }
    }
    Item { Layout.preferredHeight: 20 }
    // An indeterminate bar, moved by the ambient clock.
    Rectangle {
        id: track
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        implicitHeight: 4
        radius: 2
        clip: true
        color: Theme.theme.colorScheme.surfaceContainerHighest
        AmbientLoopRunner {
            id: runner
            period: 1.6
            running: view.visible && AmbientGates.appSeen
        }
        Rectangle {
            height: parent.height
            radius: 2
            width: parent.width * 0.35
            x: (runner.phase * 1.35 - 0.35) * parent.width
            color: Theme.theme.colorScheme.primary
        }
    }
    Item { Layout.preferredHeight: 8 }
    Button {
        objectName: "profileLoadingCancel"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        font.capitalization: Font.MixedCase
        text: DialogSupport.toolkitCancel()
        Material.foreground: Theme.theme.colorScheme.primary
        onClicked: view.sheet.cancel()
    }
    Item { Layout.preferredHeight: 16 }
}
