import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Every profile in the chosen order, with updating all, removing inactive ones, sorting and
// adding; the list follows the store by itself.
Page {
    id: page
    objectName: "page_profiles"
    property var routeInfo: ({})
    property QtObject container: null
    property AppRouter router: null
    readonly property alias profilesModel: pageModel

    ProfilesPageModel {
        id: pageModel
        objectName: "profilesPageModel"
        container: page.container
    }

    background: Rectangle { color: Theme.theme.scaffoldBackground }

    component BarAction: ToolButton {
        property string glyph
        property string tip
        implicitWidth: 44
        implicitHeight: 44
        ToolTip.visible: hovered
        ToolTip.text: tip
        Accessible.name: tip
        contentItem: Item {
            LineGlyph {
                anchors.centerIn: parent
                name: parent.parent.glyph
                size: 22
                color: Theme.theme.colorScheme.onSurface
            }
        }
    }

    header: ToolBar {
        objectName: "pageHeader"
        Material.background: Theme.theme.colorScheme.surface
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: L10n.tr.text("pages.profiles.title")
                font.pixelSize: Theme.theme.titleSize
                color: Theme.theme.colorScheme.onSurface
                elide: Text.ElideRight
            }
            BarAction {
                objectName: "updateSubscriptions"
                glyph: "sync"
                tip: L10n.tr.text("pages.profiles.updateSubscriptions")
                onClicked: pageModel.updateAll()
            }
            BarAction {
                objectName: "removeInactive"
                glyph: "sweep"
                tip: L10n.tr.text("pages.profiles.removeInactive.action")
                onClicked: pageModel.removeInactive()
            }
            BarAction {
                objectName: "sortProfiles"
                glyph: "sort"
                tip: L10n.tr.text("common.sort")
                onClicked: pageModel.sort()
            }
            Item { Layout.preferredWidth: 8 }
        }
    }

    BusyIndicator {
        objectName: "profilesLoading"
        anchors.centerIn: parent
        running: pageModel.loading
        visible: pageModel.loading
    }

    Label {
        objectName: "profilesError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !pageModel.loading && pageModel.errorText.length > 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: pageModel.errorText
        color: Theme.theme.colorScheme.error
    }

    ListView {
        id: list
        objectName: "profilesList"
        anchors.fill: parent
        visible: !pageModel.loading && pageModel.errorText.length === 0
        clip: true
        spacing: 12
        topMargin: 12
        bottomMargin: 84
        leftMargin: 12
        rightMargin: 12
        model: pageModel.profiles
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: ProfileTile {
            width: list.width - list.leftMargin - list.rightMargin
            page: pageModel
        }
    }

    RoundButton {
        id: addButton
        objectName: "profile_add_button"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        implicitHeight: 56
        implicitWidth: addRow.implicitWidth + 40
        radius: 16
        Accessible.name: L10n.tr.text("pages.profiles.add")
        onClicked: pageModel.addProfile()
        background: Rectangle {
            radius: 16
            color: Theme.theme.colorScheme.primaryContainer
        }
        contentItem: Item {
            RowLayout {
                id: addRow
                anchors.centerIn: parent
                spacing: 12
                LineGlyph { name: "add"; size: 22; color: Theme.theme.colorScheme.onPrimaryContainer }
                Label {
                    text: L10n.tr.text("pages.profiles.add")
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.theme.colorScheme.onPrimaryContainer
                }
            }
        }
    }
}
