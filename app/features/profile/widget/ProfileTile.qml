import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// One profile of the list: the action slot, then the name with the pin, and for a subscription
// its traffic bar and line. A tap makes the profile the active one. Every text comes from the
// page's model; the tile only lays out and forwards taps.
Rectangle {
    id: tile
    objectName: "profileTile:" + profileId

    required property string profileId
    required property string name
    required property string titleLabel
    required property bool active
    required property bool pinned
    required property bool remote
    required property bool showSubscription
    required property real ratio
    required property string trafficText
    required property string trafficLabel
    required property string remainingText
    required property bool remainingError
    required property string updateState
    required property bool selecting
    property QtObject page: null

    readonly property bool rtl: LayoutMirroring.enabled

    implicitHeight: Math.max(48, body.implicitHeight)
    radius: 16
    color: Theme.theme.dark ? Qt.lighter(Theme.theme.colorScheme.surface, active ? 1.0 : 1.35)
                            : (active ? Theme.theme.colorScheme.surface : "#FFFFFF")
    border.width: active ? 1 : 0
    border.color: Theme.theme.colorScheme.outline

    // Elevation 1 for the other cards: a soft edge under them.
    Rectangle {
        z: -1
        visible: !tile.active
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: tile.radius
        color: Theme.theme.dark ? "#40000000" : "#22000000"
    }

    AdaptiveMenuItem {
        id: pinItem
        title: tile.pinned ? L10n.tr.text("common.unpin") : L10n.tr.text("common.pin")
        leading: Component { LineGlyph { name: "pin"; filled: tile.pinned; size: 20; color: Theme.theme.colorScheme.onSurface } }
        action: function() { tile.page.togglePin(tile.profileId) }
    }
    AdaptiveMenuItem {
        id: updateItem
        title: L10n.tr.text("common.update")
        leading: Component { LineGlyph { name: "sync"; size: 20; color: Theme.theme.colorScheme.onSurface } }
        action: function() { tile.page.update(tile.profileId) }
    }
    AdaptiveMenuItem {
        id: shareItem
        title: L10n.tr.text("common.share")
        leading: Component { LineGlyph { name: "share"; size: 20; color: Theme.theme.colorScheme.onSurface } }
        action: function() { tile.page.share(tile.profileId) }
    }
    AdaptiveMenuItem {
        id: editItem
        title: L10n.tr.text("common.edit")
        leading: Component { LineGlyph { name: "edit"; size: 20; color: Theme.theme.colorScheme.onSurface } }
        action: function() { tile.page.edit(tile.profileId) }
    }
    AdaptiveMenuItem {
        id: deleteItem
        title: L10n.tr.text("common.delete")
        leading: Component { LineGlyph { name: "delete"; size: 20; color: Theme.theme.colorScheme.onSurface } }
        action: function() { tile.page.remove(tile.profileId) }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ProfileActionButton {
            Layout.preferredWidth: 48
            Layout.fillHeight: true
            remote: tile.remote
            updateState: tile.updateState
            menuButton: Component {
                AdaptiveMenu {
                    id: menu
                    objectName: "profileMenu"
                    items: tile.remote ? [pinItem, updateItem, shareItem, editItem, deleteItem]
                                       : [pinItem, shareItem, editItem, deleteItem]
                    anchor: Component {
                        ToolButton {
                            objectName: "profileMenuButton"
                            implicitWidth: 40
                            implicitHeight: 40
                            ToolTip.visible: hovered
                            ToolTip.text: qsTranslate("QShortcut", "Menu")
                            Accessible.role: Accessible.Button
                            Accessible.name: ToolTip.text
                            contentItem: Item {
                                LineGlyph { anchors.centerIn: parent; name: "more"; size: 22; color: Theme.theme.colorScheme.onSurfaceVariant }
                            }
                            onClicked: menu.toggle()
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: tile.active ? Theme.theme.colorScheme.outline : "transparent"
        }

        Item {
            id: bodyArea
            objectName: "profileTileBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: body.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: tile.titleLabel

            TapHandler {
                onTapped: if (tile.page) tile.page.select(tile.profileId)
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            ColumnLayout {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 0

                Item { Layout.preferredHeight: 4 }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        objectName: "profileTitle"
                        Layout.fillWidth: true
                        text: tile.name
                        font.family: "Emoji"
                        font.pixelSize: Theme.theme.titleSize
                        color: Theme.theme.colorScheme.onSurface
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        Accessible.name: tile.titleLabel
                    }
                    LineGlyph {
                        objectName: "pinnedMark"
                        visible: tile.pinned
                        name: "pin"
                        filled: true
                        size: 16
                        color: Theme.theme.colorScheme.onSurfaceVariant
                    }
                }
                Item { Layout.preferredHeight: 4; visible: tile.remote && tile.showSubscription }
                RemainingTrafficIndicator {
                    Layout.fillWidth: true
                    visible: tile.remote && tile.showSubscription
                    ratio: tile.ratio
                }
                Item { Layout.preferredHeight: 4; visible: tile.remote && tile.showSubscription }
                ProfileSubscriptionInfo {
                    objectName: "subscriptionInfo"
                    Layout.fillWidth: true
                    visible: tile.remote && tile.showSubscription
                    trafficText: tile.trafficText
                    trafficLabel: tile.trafficLabel
                    remainingText: tile.remainingText
                    remainingError: tile.remainingError
                }
                Item { Layout.preferredHeight: 4 }
            }
        }
    }
}
