import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendrake

// The program's one window. It appears when the window notifier shows it; until the root view
// is put beneath it, the splash fills it. Dialogs opened on it take the chosen theme from here.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Wendrake"
    width: 1280
    height: 720
    minimumWidth: 400
    minimumHeight: 400
    visible: false
    color: NativeSplash.removed ? Theme.theme.scaffoldBackground : NativeSplash.background
    font.family: Theme.fontFamily

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.theme.colorScheme.primary
    Material.accent: Theme.theme.colorScheme.primary
    Material.background: Theme.theme.colorScheme.surface
    Material.foreground: Theme.theme.colorScheme.onSurface

    SplashCover {
        anchors.fill: parent
    }
}
