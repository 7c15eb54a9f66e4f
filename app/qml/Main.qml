import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Wendrake"
    width: 1280
    height: 720
    visible: true
}
