import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// A page whose content arrives with a later part of the program: its title and route for now.
Page {
    id: page
    objectName: "page_" + (routeInfo.name || "")
    property var routeInfo: ({})
    property QtObject container: null
    property AppRouter router: null

    background: Rectangle { color: Theme.theme.scaffoldBackground }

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
                text: L10n.tr.text(page.router ? page.router.titleKey(page.routeInfo.name || "") : "common.appTitle")
                font.pixelSize: Theme.theme.titleSize
                color: Theme.theme.colorScheme.onSurface
                elide: Text.ElideRight
            }
        }
    }

    Label {
        objectName: "pageRoute"
        anchors.centerIn: parent
        text: page.routeInfo.location || ""
        font.pixelSize: Theme.theme.labelSize
        color: Theme.theme.colorScheme.onSurfaceVariant
    }
}
