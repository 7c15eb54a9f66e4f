import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The home route: the app bar with the add button and the settings menu, the connect button with
// the active proxy's delay above the status card, on a glow that turns light while live.
Page {
    id: page
    objectName: "page_home"
    property var routeInfo: ({})
    property QtObject container: null
    property AppRouter router: null

    TovrelButtonModel {
        id: buttonModel
        objectName: "homeButtonModel"
        container: page.container
    }
    HomePageModel {
        id: home
        objectName: "homePageModel"
        container: page.container
    }

    readonly property bool live: buttonModel.look === "connected" || buttonModel.look === "hotReloading"

    background: HomeGlow { live: page.live }

    header: ToolBar {
        objectName: "homeAppBar"
        Material.background: "#101217"
        Material.foreground: "white"
        Material.elevation: 0
        Material.theme: Material.Dark
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            spacing: 8
            Image {
                source: "qrc:/qt/qml/Wendrake/assets/images/logo.svg"
                sourceSize.height: 24
                Layout.preferredHeight: 24
                Layout.preferredWidth: 24 * (implicitWidth > 0 ? implicitWidth / Math.max(1, implicitHeight) : 1)
                fillMode: Image.PreserveAspectFit
            }
            Label {
                objectName: "homeTitle"
                text: L10n.tr.text("common.appTitle") + " "
                color: "white"
                font.pixelSize: Theme.theme.titleSize
                font.weight: Font.Medium
            }
            AppVersionLabel {
                Layout.alignment: Qt.AlignVCenter
                version: home.versionText
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "profile_add_button"
                visible: home.showAddButton
                Accessible.name: L10n.tr.text("pages.profiles.add")
                contentItem: Item {
                    PrefGlyph { anchors.centerIn: parent; name: "add"; color: "white" }
                }
                onClicked: home.addProfile()
            }
            ToolButton {
                objectName: "homeSettingsMenuButton"
                Accessible.name: L10n.tr.text("pages.settings.title")
                ToolTip.visible: hovered
                ToolTip.text: L10n.tr.text("pages.settings.title")
                contentItem: Item {
                    PrefGlyph { anchors.centerIn: parent; name: "settings"; color: "white" }
                }
                onClicked: menu.opened ? menu.close() : menu.open()
                Menu {
                    id: menu
                    objectName: "homeSettingsMenu"
                    y: parent.height
                    Material.theme: Theme.dark ? Material.Dark : Material.Light
                    Material.foreground: Theme.theme.colorScheme.onSurface
                    // Drawn here: the style's menu needs shader effects the software renderer lacks.
                    background: Rectangle {
                        implicitWidth: 200
                        radius: 4
                        color: Theme.theme.colorScheme.surfaceContainer
                        border.width: 1
                        border.color: Theme.theme.colorScheme.outlineVariant
                    }
                    Repeater {
                        model: [
                            { route: "settings", key: "pages.settings.title" },
                            { route: "logs", key: "pages.logs.title" },
                            { route: "about", key: "pages.about.title" }
                        ]
                        MenuItem {
                            required property var modelData
                            objectName: "homeMenu_" + modelData.route
                            height: 48
                            text: L10n.tr.text(modelData.key)
                            onTriggered: home.open(modelData.route)
                        }
                    }
                }
            }
        }
    }

    Flickable {
        id: body
        objectName: "homeBody"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            readonly property real contentWidth: Math.min(body.width, 720)
            x: (body.width - width) / 2
            width: contentWidth

            Item {
                id: upper
                width: column.width
                // All the height the card leaves, so that the card rests on the bottom edge.
                height: Math.max(centre.implicitHeight + 24, body.height - card.height - 24)
                Column {
                    id: centre
                    anchors.centerIn: parent
                    spacing: 4
                    TovrelConnectionButton {
                        anchors.horizontalCenter: parent.horizontalCenter
                        model: buttonModel
                        size: home.buttonSize(column.contentWidth)
                    }
                    ActiveProxyDelayIndicator {
                        anchors.horizontalCenter: parent.horizontalCenter
                        container: page.container
                    }
                }
            }
            Item {
                width: column.width
                height: card.height + 24
                StatusCard {
                    id: card
                    x: 24
                    width: parent.width - 48
                    container: page.container
                    look: buttonModel.look
                }
            }
        }
    }
}
