import QtQuick
import QtQuick.Controls
import Wendrake

// The keep-top card of the proxies page: how many run out of how many, the mode and regions,
// what the core's test found, and the notes about the sleeping proxies.
Item {
    id: footer
    objectName: "keepTopFooter"
    // Lives with the page, so its busy flag, regions and re-test survive this view.
    required property KeepTopFooterState card

    implicitHeight: footer.card.shown ? box.implicitHeight + 24 : 0
    visible: footer.card.shown

    Connections {
        target: footer.card
        function onRegionsReady() { regionPill.open() }
    }

    Rectangle {
        id: box
        width: Math.min(640, parent.width - 32)
        x: 16
        y: 12
        implicitHeight: column.implicitHeight + 32
        radius: 20
        color: Theme.theme.colorScheme.surfaceContainerLow
        border.width: 1
        border.color: Theme.theme.colorScheme.outlineVariant
        opacity: 0
        Component.onCompleted: appear.start()
        NumberAnimation on opacity { id: appear; to: 1; duration: 350; running: false }

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Item {
                width: parent.width
                height: Math.max(headline.height, changeButton.height)
                Row {
                    id: headline
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    LayoutMirroring.enabled: false
                    Text {
                        id: number
                        objectName: "footerNumber"
                        property int shownValue: footer.card.shownNumber
                        Behavior on shownValue { enabled: !footer.card.testing; NumberAnimation { duration: 500 } }
                        text: String(shownValue)
                        font.pixelSize: 30
                        font.weight: Font.Bold
                        color: Theme.theme.colorScheme.onSurface
                    }
                    Text {
                        visible: footer.card.shownNumber < footer.card.total
                        anchors.baseline: number.baseline
                        text: "/ " + footer.card.total
                        font.pixelSize: 16
                        color: Theme.theme.colorScheme.onSurfaceVariant
                    }
                    Text {
                        objectName: "footerWord"
                        anchors.baseline: number.baseline
                        text: L10n.tr.text(footer.card.testing ? "pages.proxies.keepTop.untested" : "pages.proxies.keepTop.running")
                        font.pixelSize: 15
                        color: Theme.theme.colorScheme.onSurfaceVariant
                    }
                }
                AbstractButton {
                    id: changeButton
                    objectName: "footerChange"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: !footer.card.busy
                    implicitHeight: 36
                    implicitWidth: changeRow.implicitWidth + 24
                    onClicked: footer.card.choose()
                    background: Rectangle { radius: 18; color: Theme.theme.colorScheme.secondaryContainer; opacity: parent.enabled ? 1 : 0.5 }
                    contentItem: Row {
                        id: changeRow
                        spacing: 6
                        leftPadding: 12
                        ProxyGlyph { anchors.verticalCenter: parent.verticalCenter; name: "tune"; size: 16; color: Theme.theme.colorScheme.onSecondaryContainer }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: footer.card.keeping ? L10n.tr.text("pages.proxies.keepTop.change") : L10n.tr.text("dialogs.keepTop.howMany")
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.theme.colorScheme.onSecondaryContainer
                        }
                    }
                }
            }
            TestTally {
                visible: footer.card.showTally
                width: parent.width
                working: footer.card.answering
                failing: footer.card.failing
                colour: footer.card.green
            }
            RunBar {
                objectName: "footerRunBar"
                width: parent.width
                busy: footer.card.busy
                topShare: footer.card.topShare
                runningShare: footer.card.runningShare
                tally: footer.card.testing
                testedShare: footer.card.testedShare
                answeringShare: footer.card.answeringShare
                green: footer.card.green
            }
            Row {
                spacing: 8
                Item {
                    width: modeFact.width
                    height: modeFact.height
                    Fact {
                        id: modeFact
                        objectName: "footerMode"
                        icon: footer.card.mode === "chosen" ? "checklist" : footer.card.mode === "short" ? "error"
                              : footer.card.mode === "top" ? "bolt" : footer.card.mode === "working" ? "checkCircle" : "all"
                        text: footer.card.modeText
                        tint: footer.card.mode === "short" ? footer.card.amber : "transparent"
                        tappable: true
                        active: !footer.card.busy
                        onTapped: footer.card.mode === "chosen" ? footer.card.pickAgain() : (countMenu.opened ? countMenu.close() : countMenu.open())
                    }
                    Popup {
                        id: countMenu
                        objectName: "footerCountMenu"
                        y: modeFact.height + 6
                        padding: 0
                        background: Rectangle {
                            radius: 16
                            color: Theme.theme.colorScheme.surfaceContainerHigh
                            border.width: 1
                            border.color: Theme.theme.colorScheme.outlineVariant
                        }
                        // Made when the menu opens, not with every footer line.
                        contentItem: Loader {
                            active: countMenu.visible
                            sourceComponent: CountPicker {
                                title: L10n.tr.text("dialogs.keepTop.howMany")
                                counts: footer.card.countChoices
                                current: footer.card.keep
                                onPicked: value => { countMenu.close(); footer.card.pickCount(value) }
                            }
                        }
                    }
                }
                CountryPill {
                    id: regionPill
                    visible: !footer.card.handPicked
                    countries: footer.card.regions
                    chosen: footer.card.selection
                    onChangedSet: codes => footer.card.changeRegions(codes)
                    onClosed: footer.card.closeRegions()
                    face: Component {
                        Fact {
                            objectName: "footerRegion"
                            icon: "globe"
                            text: footer.card.regionText
                            emoji: true
                            tappable: true
                            active: !footer.card.busy
                            onTapped: regionPill.menuOpen ? regionPill.close() : footer.card.openRegions()
                        }
                    }
                }
            }
            FasterElsewhere {
                visible: footer.card.faster > 0
                width: parent.width
                count: footer.card.faster
                active: !footer.card.busy
                onShowAll: footer.card.anyRegion()
            }
            RestingNote {
                objectName: "restingNote"
                visible: footer.card.showRestingNote
                width: parent.width
                sleeping: footer.card.sleeping
                waiting: footer.card.waiting
                active: !footer.card.busy
                onRetest: footer.card.testAgain()
            }
            Text {
                visible: !footer.card.keeping
                width: parent.width
                text: L10n.tr.text("pages.proxies.keepTop.bigBody", {keep: 5})
                font.pixelSize: 13
                color: Theme.theme.colorScheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
    }
}
