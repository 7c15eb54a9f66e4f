import QtQuick
import QtQuick.Controls
import Wendrake

// The program's one window. It appears when the window notifier shows it; until the root view
// is put beneath it, the splash fills it.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Wendrake"
    width: 1280
    height: 720
    minimumWidth: 400
    minimumHeight: 400
    visible: false
    color: NativeSplash.background

    SplashCover {
        anchors.fill: parent
    }
}
