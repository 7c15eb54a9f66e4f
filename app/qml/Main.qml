import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendrake

// The root view: the router-driven application view inside the window, shortcut and connection
// wrappers, in the chosen theme and locale, with the toast host around the pages.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    // The provider container of the run; the view uses it and never disposes it.
    property QtObject container: null

    title: app.title
    width: 1280
    height: 720
    visible: true
    color: Theme.theme.scaffoldBackground
    font.family: Theme.fontFamily

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.theme.colorScheme.primary
    Material.accent: Theme.theme.colorScheme.primary
    Material.background: Theme.theme.colorScheme.surface
    Material.foreground: Theme.theme.colorScheme.onSurface

    LayoutMirroring.enabled: app.rightToLeft
    LayoutMirroring.childrenInherit: true

    AppView {
        id: app
        objectName: "appView"
        container: window.container
        window: window
    }

    Binding { target: Theme; property: "container"; value: window.container; when: window.container !== null }

    onWidthChanged: app.measure(width)
    Component.onCompleted: app.measure(width)

    WindowWrapper {
        anchors.fill: parent
        ShortcutWrapper {
            anchors.fill: parent
            ConnectionWrapper {
                anchors.fill: parent
                container: window.container
                Loader {
                    anchors.fill: parent
                    active: app.router !== null && app.notifications !== null
                    sourceComponent: ToastHost {
                        controller: app.notifications
                        mobileLayout: app.mobileLayout
                        AppShell {
                            anchors.fill: parent
                            router: app.router
                            container: window.container
                            rightToLeft: app.rightToLeft
                            animate: app.appSeen
                        }
                    }
                }
            }
        }
    }
}
