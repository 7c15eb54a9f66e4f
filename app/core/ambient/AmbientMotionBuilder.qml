import QtQuick
import Wendrake

// Builds the moving form only while animations run here, ambient motion is on and the platform
// does not ask to reduce animations; the still form otherwise.
Item {
    id: builder

    property Component moving
    property Component still
    // The gate of this part of the view tree (hidden routes turn it off).
    property bool animationsEnabled: AmbientGates.appSeen
    readonly property bool inMotion: animationsEnabled && AmbientGates.ambientMotion && !AmbientGates.reduceAnimations
    readonly property alias item: form.item

    implicitWidth: form.implicitWidth
    implicitHeight: form.implicitHeight

    Loader {
        id: form
        anchors.fill: parent
        sourceComponent: builder.inMotion ? builder.moving : builder.still
    }
}
