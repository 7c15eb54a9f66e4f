import QtQuick
import Wendrake

// The surface in the platform's brightness with the logo centred; a missing logo leaves the surface.
Rectangle {
    objectName: "splashScreen"
    color: NativeSplash.background

    Image {
        objectName: "splashLogo"
        anchors.centerIn: parent
        width: NativeSplash.logoSize
        height: NativeSplash.logoSize
        sourceSize.width: NativeSplash.logoSize
        sourceSize.height: NativeSplash.logoSize
        fillMode: Image.PreserveAspectFit
        source: NativeSplash.logo
        asynchronous: false
        smooth: true
    }
}
