import QtQuick
import QtQuick.Controls
import Wendrake

// A drop-down menu opened by a toggle: `anchor` is the view that opens it and calls toggle().
// The menu keeps clear of the system bars measured when it opens.
Item {
    id: adaptive

    default property list<AdaptiveMenuItem> items
    property Component anchor
    readonly property bool opened: menu.opened
    // The bars measured at the last opening, in the overlay's coordinates.
    property var extraDisplayFeatures: []

    implicitWidth: anchorLoader.implicitWidth
    implicitHeight: anchorLoader.implicitHeight

    function toggle() {
        if (menu.opened) {
            menu.close()
            return
        }
        const overlay = adaptive.Overlay.overlay
        const top = overlay ? overlay.mapToGlobal(0, 0).y - (adaptive.Window.window ? adaptive.Window.window.y : 0) : 0
        extraDisplayFeatures = WidgetSupport.systemBars(overlay !== null && overlay.width > 0, top,
                                                        overlay ? overlay.width : 0, overlay ? overlay.height : 0,
                                                        adaptive.Window.height)
        menu.open()
    }

    function rebuild() {
        while (menu.count > 0)
            menu.takeItem(0).destroy()
        const items = []
        for (let i = 0; i < adaptive.items.length; ++i)
            items.push(adaptive.items[i])
        for (const entry of WidgetSupport.menuEntries(items)) {
            if (entry.divider)
                menu.addItem(separator.createObject(menu))
            else
                menu.addItem(entryComponent.createObject(menu, {menuItem: entry.item}))
        }
    }

    onItemsChanged: rebuild()
    Component.onCompleted: rebuild()

    Loader {
        id: anchorLoader
        anchors.fill: parent
        sourceComponent: adaptive.anchor
    }

    Menu {
        id: menu
        objectName: "adaptiveMenu"
        y: adaptive.height
        topMargin: {
            let m = 0
            for (const r of adaptive.extraDisplayFeatures)
                if (r.y <= 0)
                    m = Math.max(m, r.height)
            return m
        }
        bottomMargin: {
            let m = 0
            const h = adaptive.Overlay.overlay ? adaptive.Overlay.overlay.height : 0
            for (const r of adaptive.extraDisplayFeatures)
                if (r.y > 0)
                    m = Math.max(m, h - r.y)
            return m
        }
    }

    Component {
        id: separator
        MenuSeparator {}
    }

    Component {
        id: entryComponent
        MenuItem {
            id: entryItem
            required property AdaptiveMenuItem menuItem
            objectName: "menuEntry:" + menuItem.title
            text: menuItem.title
            enabled: menuItem.hasAction
            onTriggered: menuItem.trigger()
            contentItem: Row {
                spacing: 12
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: entryItem.menuItem.leading
                    active: entryItem.menuItem.leading !== null
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entryItem.text
                    enabled: entryItem.enabled
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entryItem.menuItem.trailingIcon.toString() !== ""
                    source: entryItem.menuItem.trailingIcon
                    sourceSize.width: 16
                    sourceSize.height: 16
                }
            }
        }
    }
}
