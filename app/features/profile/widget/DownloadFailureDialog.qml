import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Wendrake

// Why a subscription download failed, in plain words: whose side the problem is on, where on the
// way it stopped, what to try, and the technical details to copy.
AppDialog {
    id: dialog
    objectName: "downloadFailureDialog"

    property QtObject container: null
    property int problem: 13
    property int statusCode: -1
    property string detail: ""
    property string caption: ""
    property bool detailsOpen: false

    readonly property var scheme: Theme.theme.colorScheme

    DownloadFailureModel {
        id: failure
        container: dialog.container
        problem: dialog.problem
        statusCode: dialog.statusCode
        detail: dialog.detail
        caption: dialog.caption
    }

    minContentWidth: 280
    maxContentWidth: 420 - 48
    topPadding: 44
    bottomPadding: 20

    background: Item {
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 28
            color: dialog.dark ? "#2B2D36" : "#F3F2FA"
            clip: true
            // The tone's band behind the top of the contents.
            Rectangle {
                width: parent.width
                height: 140
                radius: 28
                gradient: Gradient {
                    GradientStop { position: 0; color: failure.containerColor }
                    GradientStop { position: 1; color: Qt.rgba(failure.containerColor.r, failure.containerColor.g, failure.containerColor.b, 0) }
                }
            }
        }
        // The badge sits on the card's top edge.
        Item {
            objectName: "downloadFailureBadge"
            width: 64
            height: 64
            x: (parent.width - width) / 2
            y: -width / 2
            Rectangle {
                anchors.centerIn: parent
                width: 76
                height: 76
                radius: 38
                color: Qt.rgba(failure.accentColor.r, failure.accentColor.g, failure.accentColor.b, 0.18)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: Qt.lighter(failure.accentColor, 1.35) }
                    GradientStop { position: 0.6; color: failure.accentColor }
                }
                border.width: 3
                border.color: card.color
            }
            ProfileGlyph {
                anchors.centerIn: parent
                name: failure.badgeIcon
                size: 30
                color: failure.containerColor
            }
        }
    }

    contentItem: Flickable {
        implicitWidth: 372
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 12

            Label {
                objectName: "downloadFailureCaption"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: failure.caption
                color: failure.accentColor
                font.pixelSize: Theme.theme.labelSize + 1
                font.weight: Font.Medium
            }
            Label {
                objectName: "downloadFailureTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: failure.title
                color: dialog.scheme.onSurface
                font.pixelSize: Theme.theme.titleSize
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // The code chip: only its label is read out.
            Rectangle {
                objectName: "downloadFailureChip"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: chipRow.implicitWidth + 24
                implicitHeight: 30
                radius: 15
                color: failure.containerColor
                border.width: 1
                border.color: failure.accentColor
                Accessible.role: Accessible.StaticText
                Accessible.name: failure.chipLabel
                RowLayout {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    LayoutMirroring.enabled: false
                    ProfileGlyph {
                        name: "errorOutline"
                        size: 16
                        color: failure.accentColor
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "downloadFailureChipText"
                        text: failure.chipText
                        color: failure.onContainerColor
                        font.bold: true
                        Accessible.ignored: true
                    }
                }
            }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 36
                implicitHeight: 3
                radius: 1.5
                color: failure.accentColor
            }
            Label {
                objectName: "downloadFailureWhy"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: failure.why
                color: dialog.scheme.onSurfaceVariant
                font.pixelSize: Theme.theme.bodySize
            }

            // Where it stopped.
            Rectangle {
                objectName: "downloadFailurePath"
                Layout.fillWidth: true
                implicitHeight: pathColumn.implicitHeight + 24
                radius: 16
                color: Qt.rgba(dialog.scheme.surfaceContainerHighest.r, dialog.scheme.surfaceContainerHighest.g,
                               dialog.scheme.surfaceContainerHighest.b, 0.6)
                Accessible.role: Accessible.StaticText
                Accessible.name: failure.pathLabel
                ColumnLayout {
                    id: pathColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Label {
                        Layout.fillWidth: true
                        text: L10n.tr.text("errors.download.path.title")
                        color: dialog.scheme.onSurfaceVariant
                        font.pixelSize: Theme.theme.labelSize
                        font.weight: Font.Medium
                        Accessible.ignored: true
                    }
                    Item {
                        id: strip
                        Layout.fillWidth: true
                        implicitHeight: 44 + 6 + 34
                        readonly property real third: width / 3
                        // The two connectors, at the height of the circles' centres.
                        Repeater {
                            model: 2
                            Rectangle {
                                required property int index
                                x: strip.third * index + strip.third / 2 + 26
                                y: 21
                                width: strip.third - 52
                                height: 2
                                radius: 1
                                color: failure.connectors[index] || "transparent"
                            }
                        }
                        Repeater {
                            model: failure.stops
                            Item {
                                id: stop
                                required property var modelData
                                required property int index
                                objectName: "downloadFailureStop" + index
                                x: strip.third * index
                                width: strip.third
                                height: strip.height
                                Accessible.ignored: true
                                Rectangle {
                                    id: circle
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 44
                                    height: 44
                                    radius: 22
                                    color: stop.modelData.circle
                                    ProfileGlyph {
                                        anchors.centerIn: parent
                                        name: stop.modelData.icon
                                        size: 22
                                        color: stop.modelData.iconColor
                                    }
                                    Rectangle {
                                        visible: stop.modelData.mark !== ""
                                        x: parent.width - width + 3
                                        y: parent.height - height + 3
                                        width: 18
                                        height: 18
                                        radius: 9
                                        color: stop.modelData.markFill
                                        border.width: 2
                                        border.color: card.color
                                        ProfileGlyph {
                                            anchors.centerIn: parent
                                            name: stop.modelData.mark === "check" ? "check" : "close"
                                            size: 11
                                            weight: 3
                                            color: "white"
                                        }
                                    }
                                }
                                Label {
                                    anchors.top: circle.bottom
                                    anchors.topMargin: 6
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    text: stop.modelData.label
                                    color: stop.modelData.labelColor
                                    font.bold: stop.modelData.bold
                                    font.pixelSize: Theme.theme.labelSize
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ProfileGlyph {
                    name: "bulb"
                    size: 20
                    color: dialog.scheme.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.tr.text("errors.download.whatToTry")
                    color: dialog.scheme.onSurface
                    font.pixelSize: Theme.theme.bodySize + 1
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                }
            }
            Repeater {
                model: failure.tips
                RowLayout {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 10
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 22
                        implicitHeight: 22
                        radius: 11
                        color: dialog.scheme.secondaryContainer
                        Label {
                            anchors.centerIn: parent
                            text: index + 1
                            color: dialog.scheme.onSecondaryContainer
                            font.pixelSize: Theme.theme.labelSize
                            font.bold: true
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: modelData
                        color: dialog.scheme.onSurfaceVariant
                        font.pixelSize: Theme.theme.bodySize
                    }
                }
            }

            // The technical details, folded away at first.
            ItemDelegate {
                id: toggle
                objectName: "downloadFailureDetailsToggle"
                Layout.fillWidth: true
                padding: 4
                onClicked: dialog.detailsOpen = !dialog.detailsOpen
                Accessible.name: L10n.tr.text("errors.download.technicalDetails")
                contentItem: RowLayout {
                    spacing: 8
                    ProfileGlyph {
                        name: "code"
                        size: 18
                        color: dialog.scheme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.tr.text("errors.download.technicalDetails")
                        color: dialog.scheme.onSurfaceVariant
                        font.pixelSize: Theme.theme.bodySize
                    }
                    ProfileGlyph {
                        name: "chevronDown"
                        size: 18
                        color: dialog.scheme.onSurfaceVariant
                        rotation: dialog.detailsOpen ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: 200 } }
                    }
                }
            }
            Item {
                objectName: "downloadFailureDetails"
                Layout.fillWidth: true
                implicitHeight: dialog.detailsOpen ? technical.implicitHeight + 16 : 0
                clip: true
                Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Rectangle {
                    width: parent.width
                    height: technical.implicitHeight + 16
                    radius: 10
                    color: dialog.scheme.surfaceContainerHighest
                    TextEdit {
                        id: technical
                        objectName: "downloadFailureTechnical"
                        x: 8
                        y: 8
                        width: parent.width - 16
                        text: failure.technicalText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        horizontalAlignment: TextEdit.AlignLeft
                        LayoutMirroring.enabled: false
                        font.family: "monospace"
                        font.pixelSize: Theme.theme.labelSize
                        color: dialog.scheme.onSurface
                        selectionColor: dialog.primary
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 10
                Button {
                    id: copyButton
                    objectName: "downloadFailureCopy"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 3
                    flat: false
                    Material.background: "transparent"
                    Material.elevation: 0
                    font.capitalization: Font.MixedCase
                    text: L10n.tr.text("errors.download.copyDetails")
                    onClicked: failure.copyDetails()
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: "transparent"
                        border.width: 1
                        border.color: dialog.scheme.outline
                    }
                    contentItem: RowLayout {
                        spacing: 6
                        Item { Layout.fillWidth: true }
                        ProfileGlyph {
                            name: "copy"
                            size: 18
                            color: dialog.scheme.primary
                        }
                        Label {
                            text: copyButton.text
                            color: dialog.scheme.primary
                            font: copyButton.font
                            elide: Text.ElideRight
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
                Button {
                    id: okButton
                    objectName: "downloadFailureOk"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    font.capitalization: Font.MixedCase
                    text: L10n.tr.text("common.ok")
                    onClicked: dialog.route.pop(true)
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: dialog.scheme.primary
                    }
                    contentItem: Label {
                        text: okButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: dialog.scheme.onPrimary
                        font: okButton.font
                    }
                }
            }
        }
    }
}
