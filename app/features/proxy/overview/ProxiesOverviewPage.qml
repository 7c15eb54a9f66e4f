import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The proxies of the active profile as the core reports them: one tap selects a proxy, its
// delay area tests it; the keep-top card and the sleeping proxies follow the awake ones.
Page {
    id: page
    objectName: "page_proxies"
    property var routeInfo: ({})
    property QtObject container: null
    property AppRouter router: null

    background: Rectangle { color: Theme.theme.scaffoldBackground }

    ProxiesPageModel {
        id: pageModel
        container: page.container
    }
    ProxyGridModel {
        id: pageGrid
        objectName: "proxyGrid"
        source: pageModel.outbounds
        width: list.width
        showResting: pageModel.showSleeping
    }
    KeepTopFooterState {
        id: footerState
        container: page.container
        awake: pageGrid.awakeForFooter
        source: pageModel.outbounds
        dark: Theme.theme.dark
    }

    header: ToolBar {
        objectName: "pageHeader"
        Material.background: Theme.theme.colorScheme.surface
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                objectName: "pageBack"
                visible: page.routeInfo.transition !== undefined && page.routeInfo.transition !== null
                text: page.LayoutMirroring.enabled ? "\u2192" : "\u2190"
                font.pixelSize: Theme.theme.titleSize
                Accessible.name: L10n.tr.text("common.close")
                onClicked: if (page.router) page.router.pop()
            }
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: L10n.tr.text("pages.proxies.title")
                font.pixelSize: Theme.theme.titleSize
                color: Theme.theme.colorScheme.onSurface
                elide: Text.ElideRight
            }
            KeepTopAction {
                container: page.container
            }
            ToolButton {
                id: sortButton
                objectName: "sortButton"
                ToolTip.text: L10n.tr.text("pages.proxies.sort")
                ToolTip.visible: hovered
                onClicked: sortMenu.opened ? sortMenu.close() : sortMenu.open()
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    ProxyGlyph { anchors.centerIn: parent; name: "sort"; size: 22; color: Theme.theme.colorScheme.onSurfaceVariant }
                }
                Popup {
                    id: sortMenu
                    objectName: "sortMenu"
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    y: sortButton.height
                    x: sortButton.width - width
                    width: 220
                    padding: 0
                    topPadding: 8
                    bottomPadding: 8
                    background: Rectangle {
                        radius: 8
                        color: Theme.theme.colorScheme.surfaceContainer
                        border.width: 1
                        border.color: Theme.theme.colorScheme.outlineVariant
                    }
                    contentItem: Column {
                        Repeater {
                            model: pageModel.sortOptions
                            delegate: ItemDelegate {
                                required property var modelData
                                objectName: "sort_" + modelData.name
                                width: 220
                                height: 48
                                highlighted: modelData.name === pageModel.sort
                                text: modelData.label
                                onClicked: { sortMenu.close(); pageModel.setSort(modelData.name) }
                            }
                        }
                    }
                }
            }
            ToolButton {
                id: moreButton
                objectName: "displayButton"
                ToolTip.text: qsTr("Show menu")
                ToolTip.visible: hovered
                onClicked: displayMenu.opened ? displayMenu.close() : displayMenu.open()
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    ProxyGlyph { anchors.centerIn: parent; name: "more"; size: 22; color: Theme.theme.colorScheme.onSurfaceVariant }
                }
                Popup {
                    id: displayMenu
                    objectName: "displayMenu"
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    y: moreButton.height
                    x: moreButton.width - width
                    width: 220
                    padding: 0
                    topPadding: 8
                    bottomPadding: 8
                    background: Rectangle {
                        radius: 8
                        color: Theme.theme.colorScheme.surfaceContainer
                        border.width: 1
                        border.color: Theme.theme.colorScheme.outlineVariant
                    }
                    contentItem: ItemDelegate {
                        objectName: "signalStyleItem"
                        width: 220
                        height: 48
                        onClicked: { displayMenu.close(); pageModel.togglePingStyle() }
                        contentItem: Row {
                            spacing: 8
                            CheckBox {
                                anchors.verticalCenter: parent.verticalCenter
                                padding: 0
                                checked: pageModel.signalStyle
                                onClicked: { displayMenu.close(); pageModel.togglePingStyle() }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.tr.text("pages.proxies.signalStyle")
                                font.pixelSize: 14
                                color: Theme.theme.colorScheme.onSurface
                            }
                        }
                    }
                }
            }
        }
    }

    BusyIndicator {
        objectName: "proxiesLoading"
        anchors.centerIn: parent
        visible: pageModel.body === "loading"
        running: visible
    }
    Column {
        anchors.centerIn: parent
        visible: pageModel.body === "error"
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.tr.text("pages.proxies.loadFailed")
            horizontalAlignment: Text.AlignHCenter
            color: Theme.theme.colorScheme.onSurface
            font.pixelSize: 14
        }
        Button {
            objectName: "proxiesRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: true
            text: L10n.tr.text("connection.tapToRetry")
            onClicked: pageModel.retry()
        }
    }
    Text {
        objectName: "proxiesEmpty"
        anchors.centerIn: parent
        visible: pageModel.body === "empty"
        text: L10n.tr.text(pageModel.emptyTextKey)
        horizontalAlignment: Text.AlignHCenter
        color: Theme.theme.colorScheme.onSurfaceVariant
        font.pixelSize: 15
    }

    // One footer for the page, made with it and lent to the footer line while that is in the list:
    // making its controls when the line scrolled in took one frame 20–40 ms.
    Item {
        id: footerHolder
        visible: false
        width: list.width
        implicitHeight: sharedFooter.implicitHeight
        KeepTopFooter {
            id: sharedFooter
            width: parent.width
            card: footerState
        }
    }

    ListView {
        id: list
        objectName: "proxyList"
        anchors.fill: parent
        visible: pageModel.body === "group"
        model: pageGrid
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 144
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: line
            required property string kind
            required property int section
            required property int first
            required property int count
            width: list.width
            height: kind === "awake" || kind === "resting" ? 72 : kind === "gap" ? 12 : kind === "end" ? 140
                  : body.item ? body.item.implicitHeight : 0
            // Opaque under each line of cells, in the page's own colour: the software renderer's
            // region of what changed then closes at every line instead of growing over the window.
            Rectangle {
                visible: line.kind === "awake" || line.kind === "resting"
                anchors.fill: parent
                color: Theme.theme.scaffoldBackground
            }
            Loader {
                id: body
                width: parent.width
                sourceComponent: line.kind === "awake" || line.kind === "resting" ? cells
                               : line.kind === "footer" ? footerView
                               : line.kind === "restingHeader" ? restingHeader : null
            }
            Component {
                id: cells
                Row {
                    Repeater {
                        model: pageGrid.columns
                        delegate: ProxyTile {
                            required property int index
                            width: list.width / pageGrid.columns
                            height: 72
                            grid: pageGrid
                            section: line.section
                            position: index < line.count ? line.first + index : -1
                            pingStyle: pageModel.pingStyle
                            pinnedTags: pageModel.pinnedTags
                            onSelectRequested: tag => pageModel.select(tag)
                            onTestRequested: tag => pageModel.testRow(tag)
                            onUploadRequested: tag => pageModel.uploadRow(tag)
                            onDownloadRequested: tag => pageModel.downloadRow(tag)
                            onInfoRequested: tag => pageModel.showInfo(tag)
                            onInsecureRequested: tag => pageModel.showInsecureNote(tag)
                        }
                    }
                }
            }
            Component {
                id: footerView
                Item {
                    id: slot
                    implicitHeight: footerHolder.implicitHeight
                    Component.onCompleted: { footerHolder.parent = slot; footerHolder.visible = true }
                    Component.onDestruction: if (footerHolder.parent === slot) { footerHolder.visible = false; footerHolder.parent = page }
                }
            }
            Component {
                id: restingHeader
                RestingProxiesHeader {
                    width: list.width
                    count: line.count
                    expanded: pageModel.showSleeping
                    onToggle: pageModel.toggleSleeping()
                }
            }
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 12
        AbstractButton {
            id: speedButton
            objectName: "speedTestButton"
            visible: pageModel.body === "group"
            anchors.right: parent.right
            implicitWidth: 40
            implicitHeight: 40
            ToolTip.text: L10n.tr.text("pages.proxies.speedTest.title")
            ToolTip.visible: hovered
            onClicked: pageModel.speedTest()
            background: Rectangle { radius: 12; color: Theme.theme.colorScheme.secondaryContainer }
            contentItem: Item {
                ProxyGlyph { anchors.centerIn: parent; name: "speed"; size: 20; color: Theme.theme.colorScheme.onSecondaryContainer }
            }
        }
        AbstractButton {
            objectName: "delayTestButton"
            implicitWidth: 56
            implicitHeight: 56
            ToolTip.text: L10n.tr.text("pages.proxies.testDelay")
            ToolTip.visible: hovered
            onClicked: pageModel.testDelay()
            background: Rectangle { radius: 16; color: Theme.theme.colorScheme.primaryContainer }
            contentItem: Item {
                ProxyGlyph { anchors.centerIn: parent; name: "bolt"; size: 24; color: Theme.theme.colorScheme.onPrimaryContainer }
            }
        }
    }
}
