import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Which proxies of a profile run: search, filter, sort and test them, then keep the chosen ones.
AppDialog {
    id: dialog
    objectName: "keepTagsDialog"

    property QtObject container
    required property KeepTagsModel model
    readonly property real windowWidth: parent ? parent.width : 820
    readonly property real windowHeight: parent ? parent.height : 920

    padding: 16
    topPadding: 16
    minContentWidth: 0
    maxContentWidth: 820
    contentWidth: Math.min(820, windowWidth - 24) - leftPadding - rightPadding
    height: Math.min(920, windowHeight - 40)
    Component.onCompleted: model.stayWith(dialog)

    component SortItem: MenuItem {
        id: item
        property string sort
        property string key
        property string glyph
        objectName: "keepTagsSort_" + sort
        onTriggered: dialog.model.setSort(sort)
        contentItem: RowLayout {
            spacing: 12
            KeepTagsGlyph { name: item.glyph; size: 18; color: Theme.theme.colorScheme.onSurfaceVariant }
            Text {
                Layout.fillWidth: true
                text: L10n.tr.text("dialogs.keepTags." + item.key)
                font.pixelSize: 14
                color: Theme.theme.colorScheme.onSurface
            }
            KeepTagsGlyph {
                visible: dialog.model.sort === item.sort
                name: "check"; size: 18; color: Theme.theme.colorScheme.primary
            }
        }
    }

    contentItem: ColumnLayout {
        id: body
        spacing: 10

        // Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                width: 44; height: 44; radius: 22
                color: Qt.rgba(Theme.theme.colorScheme.primary.r, Theme.theme.colorScheme.primary.g,
                               Theme.theme.colorScheme.primary.b, 0.14)
                KeepTagsGlyph { anchors.centerIn: parent; name: "checklist"; size: 22; color: Theme.theme.colorScheme.primary }
            }
            Column {
                Layout.fillWidth: true
                Text {
                    objectName: "keepTagsTitle"
                    text: L10n.tr.text("dialogs.keepTags.title")
                    font.pixelSize: 20
                    color: Theme.theme.colorScheme.onSurface
                }
                Text {
                    width: parent.width
                    text: L10n.tr.text("dialogs.keepTags.hint")
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
            KeepTopCountPill {
                objectName: "keepTagsCountPill"
                count: dialog.model.chosenCount
                total: dialog.model.total
            }
        }

        // Search and sort.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: search
                objectName: "keepTagsSearch"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                topPadding: 8
                bottomPadding: 8
                leftPadding: 36
                placeholderText: L10n.tr.text("dialogs.keepTags.search")
                onTextChanged: dialog.model.search = text
                KeepTagsGlyph {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"; size: 20; color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
            RoundButton {
                id: sortButton
                objectName: "keepTagsSortButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                flat: true
                ToolTip.visible: hovered
                ToolTip.text: L10n.tr.text("dialogs.keepTags.sort")
                onClicked: sortMenu.opened ? sortMenu.close() : sortMenu.open()
                background: Rectangle { radius: 20; color: Theme.theme.colorScheme.secondaryContainer }
                contentItem: Item {
                    KeepTagsGlyph { anchors.centerIn: parent; name: "sort"; size: 20; color: Theme.theme.colorScheme.onSecondaryContainer }
                }
                Menu {
                    id: sortMenu
                    objectName: "keepTagsSortMenu"
                    y: sortButton.height + 4
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    SortItem { sort: "profile"; key: "sortProfile"; glyph: "numbered" }
                    SortItem { sort: "ping"; key: "sortPing"; glyph: "signalBars" }
                    SortItem { sort: "download"; key: "sortDownload"; glyph: "arrowDown" }
                    SortItem { sort: "upload"; key: "sortUpload"; glyph: "arrowUp" }
                }
            }
        }

        // Filters.
        KeepTagsFilterRow {
            Layout.fillWidth: true
            KeepTagsChip {
                objectName: "chipChosen"
                label: L10n.tr.text("dialogs.keepTags.statusChosen") + " · " + dialog.model.chosenCount
                glyph: "checkCircle"
                selected: dialog.model.showChosen
                onToggled: dialog.model.flipShowChosen()
            }
            KeepTagsChip {
                objectName: "chipAnswering"
                visible: dialog.model.live
                label: L10n.tr.text("dialogs.keepTags.statusAnswering") + " · " + dialog.model.answeringCount
                glyph: "signalBars"
                selected: dialog.model.answeringOn
                onToggled: dialog.model.flipStatus("answering")
            }
            KeepTagsChip {
                objectName: "chipPaused"
                visible: dialog.model.asleepCount > 0
                label: L10n.tr.text("dialogs.keepTags.statusPaused") + " · " + dialog.model.pausedCount
                glyph: "moon"
                selected: dialog.model.pausedOn
                onToggled: dialog.model.flipStatus("paused")
            }
            KeepTagsFacetButton {
                objectName: "facetProtocol"
                visible: dialog.model.protocols.count > 0
                options: dialog.model.protocols
                glyph: "network"
                clearLabel: L10n.tr.text("dialogs.keepTags.anyProtocol")
                Component.onCompleted: options.label = Qt.binding(() => L10n.tr.text("dialogs.keepTags.protocol"))
            }
            KeepTagsFacetButton {
                objectName: "facetCountry"
                visible: dialog.model.countries.count > 0
                options: dialog.model.countries
                glyph: "globe"
                searchable: true
                fontFamily: "Emoji"
                clearLabel: L10n.tr.text("dialogs.keepTags.anyCountry")
                Component.onCompleted: options.label = Qt.binding(() => L10n.tr.text("dialogs.keepTags.country"))
            }
        }

        // Actions.
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            DialogButton {
                objectName: "keepTagsAll"
                text: L10n.tr.text("dialogs.keepTags.all")
                enabled: dialog.model.shownCount > 0
                onClicked: dialog.model.selectAll()
            }
            DialogButton {
                objectName: "keepTagsFastest"
                visible: dialog.model.live
                text: L10n.tr.text("dialogs.keepTags.selectFastest", { number: 10 })
                onClicked: dialog.model.selectFastest()
            }
            DialogButton {
                objectName: "keepTagsNone"
                text: L10n.tr.text("dialogs.keepTags.none")
                enabled: dialog.model.chosenCount > 0
                onClicked: dialog.model.clear()
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "keepTagsShown"
                text: L10n.tr.text("dialogs.keepTags.shown", { n: dialog.model.shownCount })
                font.pixelSize: 13
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
        }

        KeepTagsBanner {
            objectName: "keepTagsBanner"
            Layout.fillWidth: true
            visible: dialog.model.showBanner
            text: L10n.tr.text("dialogs.keepTags.paused", { n: dialog.model.asleepCount })
            action: DialogButton {
                objectName: "keepTagsWake"
                text: L10n.tr.text("dialogs.keepTags.wake")
                onClicked: dialog.model.wakeAll()
            }
        }
        KeepTagsConnectCard {
            objectName: "keepTagsConnectCard"
            Layout.fillWidth: true
            visible: !dialog.model.live
            connecting: dialog.model.connecting
            onConnectRequested: dialog.model.toggleConnection()
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.theme.colorScheme.outlineVariant }

        // The list area.
        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 144
            readonly property int columns: width >= 600 ? 2 : 1

            GridView {
                id: grid
                objectName: "keepTagsGrid"
                anchors.fill: parent
                visible: dialog.model.shownCount > 0
                clip: true
                cellWidth: Math.floor(width / area.columns)
                cellHeight: 72
                model: dialog.model.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                footer: Item { width: grid.width; height: dialog.model.live ? 140 : 0 }
                delegate: KeepTagsPickRow {
                    required property int index
                    required property string tag
                    required chosen
                    required paused
                    required pinging
                    required showPing
                    objectName: "pickRow_" + tag
                    width: grid.cellWidth
                    rows: dialog.model.rows
                    row: index
                    onTapped: dialog.model.toggle(tag)
                    onHeld: dialog.model.showInfo(tag)
                }
            }
            Text {
                objectName: "keepTagsNoMatch"
                anchors.centerIn: parent
                visible: dialog.model.shownCount === 0
                text: L10n.tr.text("dialogs.keepTags.noMatch")
                font.pixelSize: 14
                color: Theme.theme.colorScheme.onSurfaceVariant
            }
            Column {
                visible: dialog.model.live
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                spacing: 12
                RoundButton {
                    objectName: "keep-tags-speed-test"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40; height: 40
                    enabled: dialog.model.canSpeedTest
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.tr.text("pages.proxies.speedTest.title")
                    onClicked: dialog.model.startSpeedTest()
                    background: Rectangle {
                        radius: 12
                        color: Theme.theme.colorScheme.secondaryContainer
                        opacity: parent.enabled ? 1 : 0.38
                    }
                    contentItem: Item {
                        KeepTagsGlyph { anchors.centerIn: parent; name: "speed"; size: 20; color: Theme.theme.colorScheme.onSecondaryContainer }
                    }
                }
                RoundButton {
                    objectName: "keep-tags-ping"
                    width: 56; height: 56
                    enabled: dialog.model.canPing
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.tr.text("pages.proxies.testDelay")
                    onClicked: dialog.model.ping()
                    background: Rectangle {
                        radius: 16
                        color: Theme.theme.colorScheme.primaryContainer
                        opacity: parent.enabled ? 1 : 0.38
                    }
                    contentItem: Item {
                        KeepTagsGlyph { anchors.centerIn: parent; name: "bolt"; size: 24; color: Theme.theme.colorScheme.onPrimaryContainer }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.theme.colorScheme.outlineVariant }

        KeepTagsChosenTray {
            objectName: "keepTagsTray"
            Layout.fillWidth: true
            model: dialog.model
        }
    }

    buttons: [
        DialogButton {
            objectName: "keepTagsCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.dismiss()
        },
        DialogFilledButton {
            objectName: "keepTagsRun"
            enabled: dialog.model.chosenCount > 0
            text: "\u2713  " + L10n.tr.text("dialogs.keepTags.run", { n: dialog.model.chosenCount })
            onClicked: dialog.route.pop(dialog.model.answer())
        }
    ]
}
