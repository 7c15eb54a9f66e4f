import QtQuick
import QtQuick.Controls
import Wendrake

// The root view `App`, beneath the splash: the router-driven application inside the window,
// shortcut and connection wrappers, in the chosen theme and locale, with the toast host around
// the pages.
Item {
    id: root
    objectName: "appRoot"

    // The run's provider container: used, never disposed.
    required property QtObject container
    required property InAppNotificationController toasts

    LayoutMirroring.enabled: app.rightToLeft
    LayoutMirroring.childrenInherit: true

    AppView {
        id: app
        objectName: "appView"
        container: root.container
        window: root.Window.window
    }

    Binding { target: Theme; property: "container"; value: root.container }

    onWidthChanged: if (width > 0) app.measure(width)
    Component.onCompleted: if (width > 0) app.measure(width)

    Rectangle {
        anchors.fill: parent
        color: Theme.theme.scaffoldBackground
    }

    WindowWrapper {
        anchors.fill: parent
        container: root.container
        ShortcutWrapper {
            anchors.fill: parent
            container: root.container
            ConnectionWrapper {
                anchors.fill: parent
                container: root.container
                ToastHost {
                    anchors.fill: parent
                    controller: root.toasts
                    mobileLayout: app.mobileLayout
                    AppShell {
                        anchors.fill: parent
                        router: app.router
                        container: root.container
                        rightToLeft: app.rightToLeft
                        animate: app.appSeen
                    }
                }
            }
        }
    }
}
