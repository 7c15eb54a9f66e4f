import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The about page: name and version, the update check and the beta switch (general build only),
// the working directory, a problem report and the project's pages.
Page {
    id: page
    objectName: "page_about"
    property var routeInfo: ({})
    property QtObject container: null
    property AppRouter router: null
    readonly property bool mobile: about.mobile

    readonly property color onSurface: Theme.theme.colorScheme.onSurface
    readonly property color onSurfaceVariant: Theme.theme.colorScheme.onSurfaceVariant

    AboutPageModel {
        id: about
        objectName: "aboutModel"
        container: page.container
    }

    background: Rectangle { color: Theme.theme.scaffoldBackground }

    header: ToolBar {
        objectName: "pageHeader"
        Material.background: Theme.theme.colorScheme.surface
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                objectName: "aboutBack"
                visible: !page.mobile
                Accessible.name: L10n.tr.text("common.close")
                contentItem: Item {
                    AboutGlyph {
                        anchors.centerIn: parent
                        name: "back"
                        color: page.onSurface
                        LayoutMirroring.enabled: false
                        transform: Scale { origin.x: 12; xScale: page.LayoutMirroring.enabled ? -1 : 1 }
                    }
                }
                onClicked: if (page.router) page.router.goNamed("home")
            }
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                Layout.leftMargin: page.mobile ? 16 : 4
                text: L10n.tr.text("pages.about.title")
                font.pixelSize: Theme.theme.titleSize
                color: page.onSurface
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "aboutMenuButton"
                contentItem: Item {
                    AboutGlyph { anchors.centerIn: parent; name: "more"; color: page.onSurface }
                }
                onClicked: menu.opened ? menu.close() : menu.open()
                Menu {
                    id: menu
                    objectName: "aboutMenu"
                    y: parent.height
                    MenuItem {
                        objectName: "aboutCopy"
                        text: L10n.tr.text("common.addToClipboard")
                        onTriggered: about.copyInfo()
                    }
                }
            }
        }
    }

    component AboutRow: ItemDelegate {
        id: row
        property string subtitle: ""
        property string glyph: ""
        property Component trailing: null
        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 16
        contentItem: RowLayout {
            spacing: 16
            AboutGlyph {
                visible: row.glyph.length > 0
                name: row.glyph
                color: row.enabled ? page.onSurfaceVariant : Qt.rgba(page.onSurfaceVariant.r, page.onSurfaceVariant.g,
                                                                      page.onSurfaceVariant.b, 0.38)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.text
                    font.pixelSize: Theme.theme.bodySize
                    color: page.onSurface
                    opacity: row.enabled ? 1 : 0.38
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    visible: row.subtitle.length > 0
                    text: row.subtitle
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.theme.labelSize
                    color: page.onSurfaceVariant
                    opacity: row.enabled ? 1 : 0.38
                }
            }
            Loader {
                active: row.trailing !== null
                visible: active
                sourceComponent: row.trailing
            }
        }
    }

    component LinkRow: AboutRow {
        trailing: Component {
            AboutGlyph { name: "openNew"; size: 20; color: page.onSurfaceVariant }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: column.implicitHeight + 1
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: body.width
            spacing: 0

            RowLayout {
                objectName: "aboutHeader"
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 16
                spacing: 16
                Image {
                    source: "qrc:/qt/qml/Wendrake/assets/images/logo.svg"
                    sourceSize: Qt.size(64, 64)
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                }
                ColumnLayout {
                    spacing: 4
                    Label {
                        objectName: "aboutTitle"
                        text: L10n.tr.text("common.appTitle")
                        font.pixelSize: Theme.theme.titleSize * 1.4
                        color: page.onSurface
                    }
                    Label {
                        objectName: "aboutVersion"
                        text: L10n.tr.text("common.version") + " " + about.versionText
                        font.pixelSize: Theme.theme.bodySize
                        color: page.onSurfaceVariant
                    }
                }
            }

            AboutRow {
                objectName: "aboutCheckForUpdate"
                visible: about.checksForUpdates
                text: L10n.tr.text("pages.about.checkForUpdate")
                trailing: Component {
                    Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        BusyIndicator {
                            objectName: "aboutChecking"
                            anchors.fill: parent
                            padding: 0
                            visible: about.checking
                            running: about.checking
                        }
                        AboutGlyph {
                            visible: !about.checking
                            name: "update"
                            color: page.onSurfaceVariant
                        }
                    }
                }
                onClicked: about.checkForUpdate()
            }
            SwitchDelegate {
                objectName: "aboutBetaUpdates"
                visible: about.checksForUpdates
                Layout.fillWidth: true
                leftPadding: 16
                rightPadding: 16
                checked: about.betaUpdates
                text: L10n.tr.text("pages.about.betaUpdates")
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        Layout.rightMargin: 56
                        text: L10n.tr.text("pages.about.betaUpdates")
                        font.pixelSize: Theme.theme.bodySize
                        color: page.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.rightMargin: 56
                        text: L10n.tr.text("pages.about.betaUpdatesMsg")
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.theme.labelSize
                        color: page.onSurfaceVariant
                    }
                }
                onToggled: about.setBetaUpdates(checked)
            }
            AboutRow {
                objectName: "aboutWorkingDir"
                glyph: "folder"
                text: L10n.tr.text("pages.about.openWorkingDir")
                onClicked: about.openWorkingDir()
            }
            Rectangle {
                objectName: "aboutDivider"
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                implicitHeight: 1
                color: Theme.theme.colorScheme.outlineVariant
            }
            AboutRow {
                objectName: "aboutReportProblem"
                glyph: "report"
                enabled: about.canReportProblem
                text: L10n.tr.text("pages.about.reportProblem")
                subtitle: L10n.tr.text("pages.about.reportProblemMsg")
            }
            LinkRow {
                objectName: "aboutSourceCode"
                text: L10n.tr.text("pages.about.sourceCode")
                onClicked: about.openSourceCode()
            }
            LinkRow {
                objectName: "aboutTelegram"
                text: L10n.tr.text("pages.about.telegramChannel")
                onClicked: about.openTelegram()
            }
            LinkRow {
                objectName: "aboutTerms"
                text: L10n.tr.text("pages.about.termsAndConditions")
                onClicked: about.openTerms()
            }
            LinkRow {
                objectName: "aboutPrivacy"
                text: L10n.tr.text("pages.about.privacyPolicy")
                onClicked: about.openPrivacy()
            }
        }
    }
}
