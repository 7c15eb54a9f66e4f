import QtQuick
import QtQuick.Controls
import Wendrake

// The application body beneath the splash: the connection's listeners and the toasts.
ConnectionWrapper {
    id: root
    objectName: "appRoot"

    required property InAppNotificationController toasts

    ToastHost {
        anchors.fill: parent
        controller: root.toasts

        Pane {
            anchors.fill: parent
            padding: 0
        }
    }
}
