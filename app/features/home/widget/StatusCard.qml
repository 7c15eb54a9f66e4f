import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// The wide card at the bottom of the home page: where the traffic leaves (a shortcut to the
// proxies page while live) and how fast it flows, with the active proxy's delay.
Rectangle {
    id: card
    objectName: "statusCard"
    property QtObject container: null
    property string look: "disconnected"

    readonly property bool live: model.live
    // Each half's width beside the divider. On a narrow card the speeds and the pill stack.
    readonly property real half: Math.max(0, (width - 1) / 2)
    readonly property bool narrow: width < 500
    readonly property color ink: live ? "#1C2B4A" : Qt.rgba(1, 1, 1, 0.85)
    readonly property color inkSoft: Qt.rgba(ink.r, ink.g, ink.b, ink.a * 0.7)

    StatusCardModel {
        id: model
        objectName: "statusCardModel"
        container: card.container
        look: card.look
    }

    implicitHeight: narrow && model.pill ? 100 : 76
    radius: 14
    clip: true
    color: live ? "white" : Qt.rgba(1, 1, 1, 0.10)
    Behavior on color { ColorAnimation { duration: 200 } }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Where the traffic leaves.
        Item {
            id: exitHalf
            objectName: "statusCardExit"
            Layout.fillHeight: true
            Layout.preferredWidth: card.half
            Layout.minimumWidth: card.half
            Layout.maximumWidth: card.half

            MouseArea {
                objectName: "statusCardExitTap"
                anchors.fill: parent
                enabled: model.live
                cursorShape: model.live ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: model.tap()
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: card.narrow ? 12 : 16
                anchors.rightMargin: card.narrow ? 6 : 12
                spacing: card.narrow ? 6 : 12

                Item {
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    IPCountryFlag {
                        objectName: "statusCardFlag"
                        anchors.centerIn: parent
                        visible: model.hasExit
                        countryCode: model.countryCode
                        size: 44
                        radius: 22
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: !model.hasExit
                        radius: width / 2
                        color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, model.live ? 0.08 : 0.18)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "statusCardTitle"
                        Layout.fillWidth: true
                        text: model.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.theme.bodySize
                        font.weight: Font.DemiBold
                        color: card.ink
                    }
                    Label {
                        objectName: "statusCardSubtitle"
                        Layout.fillWidth: true
                        text: model.subtitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.theme.labelSize
                        color: card.inkSoft
                    }
                }
                Rectangle {
                    objectName: "statusCardLiveDot"
                    visible: model.live
                    Layout.preferredWidth: 10
                    Layout.preferredHeight: 10
                    radius: 5
                    color: "#34C759"
                }
                PrefGlyph {
                    visible: model.live
                    name: "chevron"
                    size: 18
                    color: card.inkSoft
                    transform: Scale { origin.x: 9; xScale: card.LayoutMirroring.enabled ? -1 : 1 }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            color: card.live ? "#ECE7DB" : Qt.rgba(1, 1, 1, 0.14)
        }

        // How fast it flows.
        GridLayout {
            columns: card.narrow ? 1 : 3
            rowSpacing: 6
            Layout.fillHeight: true
            Layout.preferredWidth: card.half - 32
            Layout.minimumWidth: card.half - 32
            Layout.maximumWidth: card.half - 32
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            columnSpacing: 12
            Label {
                // Gives way first when the half is narrow.
                visible: !card.narrow
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: implicitWidth
                text: L10n.tr.text("pages.home.speed")
                elide: Text.ElideRight
                font.pixelSize: Theme.theme.labelSize
                color: card.inkSoft
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: Math.max(downText.implicitWidth, upText.implicitWidth)
                spacing: 2
                Label {
                    id: downText
                    objectName: "statusCardDown"
                    Layout.fillWidth: true
                    text: model.down
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.theme.labelSize
                    color: card.ink
                }
                Label {
                    id: upText
                    objectName: "statusCardUp"
                    Layout.fillWidth: true
                    text: model.up
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.theme.labelSize
                    color: card.ink
                }
            }
            Rectangle {
                objectName: "statusCardPill"
                visible: model.pill
                Layout.preferredHeight: 26
                Layout.preferredWidth: pillRow.implicitWidth + 16
                Layout.minimumWidth: pillRow.implicitWidth + 16
                radius: 13
                color: Qt.rgba(0.204, 0.78, 0.349, 0.14)
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 4
                    PrefGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "network"
                        size: 14
                        color: card.ink
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.pillText
                        font.pixelSize: Theme.theme.labelSize
                        color: card.ink
                    }
                }
            }
        }
    }
}
