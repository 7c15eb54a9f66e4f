import QtQuick
import Wendrake

// The root view beneath the splash; the splash on top fades out on its removal and then goes.
Item {
    id: cover
    objectName: "splashCover"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: false

    // Set once the fade is over (or at once when the splash was removed before the cover was made).
    property bool done: false
    Component.onCompleted: {
        done = !NativeSplash.showing
        splashLayer.active = Qt.binding(() => !cover.done)
    }

    // A window that draws no frames (hidden, minimised) runs no animation; the splash still goes.
    Timer {
        interval: NativeSplash.fadeMilliseconds + 100
        running: !NativeSplash.showing && !cover.done
        onTriggered: cover.done = true
    }

    Item {
        id: content
        objectName: "splashContent"
        anchors.fill: parent
    }

    Loader {
        id: splashLayer
        objectName: "splashLayer"
        anchors.fill: parent
        z: 1
        // Set once the cover knows whether the splash still shows.
        active: false
        sourceComponent: Item {
            opacity: NativeSplash.showing ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: NativeSplash.fadeMilliseconds
                    onRunningChanged: if (!running) cover.done = true
                }
            }

            SplashScreen {
                anchors.fill: parent
            }
            // While it shows, the splash keeps pointer events from the view beneath.
            MouseArea {
                anchors.fill: parent
                enabled: NativeSplash.showing
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
            }
        }
    }
}
