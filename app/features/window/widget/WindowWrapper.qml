import QtQuick
import Wendrake

// Around the application: the window's events and its close request arrive here.
Item {
    id: wrapper
    objectName: "windowWrapper"

    required property QtObject container

    WindowWrapperState {
        objectName: "windowWrapperState"
        container: wrapper.container
        window: wrapper.Window.window
    }
}
