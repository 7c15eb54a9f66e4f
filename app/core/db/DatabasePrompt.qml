import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Shown in place of the window's content when the database cannot be opened.
Page {
    id: prompt
    objectName: "databasePrompt"

    property DbPromptController controller
    // Follows the system unless set (Material.Light or Material.Dark).
    property int theme: Material.System

    anchors.fill: parent
    Material.theme: theme

    // Text buttons and the filled primary one. Drawn here: the style's own button background
    // needs a graphics effect that not every renderer has.
    component PromptButton: Button {
        id: control
        property bool filled: false
        flat: !filled
        highlighted: true
        leftPadding: filled ? 24 : 12
        rightPadding: filled ? 24 : 12
        background: Rectangle {
            implicitWidth: 64
            implicitHeight: 40
            radius: height / 2
            color: control.filled ? control.Material.accentColor : "transparent"
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: control.filled ? "#FFFFFF" : control.Material.accentColor
                opacity: control.down ? 0.16 : control.hovered || control.visualFocus ? 0.08 : 0
            }
        }
    }
    LayoutMirroring.enabled: controller ? controller.rightToLeft : false
    LayoutMirroring.childrenInherit: true

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: holder.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: holder
            width: scroller.width
            height: Math.max(scroller.height, card.height + 48)

            Rectangle {
                id: card
                objectName: "promptCard"
                anchors.centerIn: parent
                width: Math.min(560, parent.width - 48)
                height: body.implicitHeight + 48
                radius: 16
                color: prompt.Material.dialogColor
                border.color: prompt.Material.dividerColor

                ColumnLayout {
                    id: body
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 24
                    spacing: 16

                    Canvas {
                        id: warningIcon
                        objectName: "warningIcon"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 36
                        readonly property color tint: Material.color(Material.Orange)
                        onTintChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.fillStyle = tint
                            ctx.beginPath()
                            ctx.moveTo(width / 2, 1)
                            ctx.lineTo(width - 1, height - 1)
                            ctx.lineTo(1, height - 1)
                            ctx.closePath()
                            ctx.fill()
                            ctx.fillStyle = prompt.Material.dialogColor
                            ctx.fillRect(width / 2 - 2, height * 0.34, 4, height * 0.34)
                            ctx.fillRect(width / 2 - 2, height * 0.76, 4, 4)
                        }
                    }

                    Label {
                        objectName: "promptTitle"
                        Layout.fillWidth: true
                        text: prompt.controller ? prompt.controller.title : ""
                        font.pixelSize: 22
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }

                    Label {
                        objectName: "promptMessage"
                        Layout.fillWidth: true
                        text: prompt.controller ? prompt.controller.message : ""
                        font.pixelSize: 14
                        color: prompt.Material.secondaryTextColor
                        wrapMode: Text.Wrap
                    }

                    // The error as it was raised, for a report: left to right in every locale.
                    Rectangle {
                        objectName: "errorBox"
                        visible: prompt.controller ? prompt.controller.broken : false
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(140, errorText.implicitHeight + 16)
                        radius: 8
                        color: prompt.Material.theme === Material.Dark ? "#1AFFFFFF" : "#0D000000"
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true

                        Flickable {
                            id: errorFlick
                            anchors.fill: parent
                            anchors.margins: 8
                            clip: true
                            contentWidth: width
                            contentHeight: errorText.implicitHeight
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: ScrollBar {}

                            TextEdit {
                                id: errorText
                                objectName: "errorText"
                                width: errorFlick.width
                                text: prompt.controller ? prompt.controller.errorText : ""
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                horizontalAlignment: TextEdit.AlignLeft
                                font.family: "monospace"
                                font.pixelSize: 12
                                color: prompt.Material.foreground
                                selectionColor: prompt.Material.accent
                            }
                        }
                    }

                    RowLayout {
                        Layout.alignment: Qt.AlignRight
                        spacing: 8

                        PromptButton {
                            objectName: "copyErrorButton"
                            visible: prompt.controller ? prompt.controller.broken : false
                            text: prompt.controller ? prompt.controller.copyErrorLabel : ""
                            onClicked: prompt.controller.copyError()
                        }
                        PromptButton {
                            objectName: "wipeDataButton"
                            // The primary action of a damaged file; beside the download otherwise.
                            filled: prompt.controller ? prompt.controller.broken : false
                            text: prompt.controller ? prompt.controller.wipeLabel : ""
                            onClicked: confirmation.open()
                        }
                        PromptButton {
                            objectName: "downloadLatestButton"
                            visible: prompt.controller ? !prompt.controller.broken : false
                            filled: true
                            text: prompt.controller ? prompt.controller.downloadLatestLabel : ""
                            onClicked: prompt.controller.downloadLatest()
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: confirmation
        objectName: "wipeConfirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, prompt.width - 48)
        modal: true
        Material.theme: prompt.theme
        title: prompt.controller ? prompt.controller.wipeLabel : ""

        // Both given, so the wrapped text's sizes do not feed back into the dialog's own.
        contentWidth: width - leftPadding - rightPadding
        contentHeight: confirmLabel.implicitHeight

        Label {
            id: confirmLabel
            objectName: "wipeConfirmText"
            width: confirmation.contentWidth
            text: prompt.controller ? prompt.controller.confirmText : ""
            wrapMode: Text.Wrap
            color: prompt.Material.secondaryTextColor
        }

        background: Rectangle {
            radius: 28
            color: prompt.Material.dialogColor
        }
        Overlay.modal: Rectangle {
            color: "#8A000000"
        }

        header: Label {
            objectName: "wipeConfirmTitle"
            text: confirmation.title
            topPadding: 24
            leftPadding: 24
            rightPadding: 24
            font.pixelSize: 22
            elide: Text.ElideRight
        }

        footer: Item {
            implicitHeight: actions.implicitHeight + 24
            RowLayout {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.top: parent.top
                spacing: 8
                PromptButton {
                    objectName: "confirmCancelButton"
                    text: prompt.controller ? prompt.controller.cancelLabel : ""
                    onClicked: confirmation.reject()
                }
                PromptButton {
                    objectName: "confirmWipeButton"
                    filled: true
                    text: prompt.controller ? prompt.controller.wipeLabel : ""
                    onClicked: confirmation.accept()
                }
            }
        }

        onAccepted: prompt.controller.confirmWipe()
    }
}
