import QtQuick
import QtQuick.Controls.Material

// A loading placeholder: a rounded box in the hint colour, centred in the space it is given.
Item {
    id: skeleton
    property real boxWidth: 48
    property real boxHeight: 16

    implicitWidth: boxWidth
    implicitHeight: boxHeight

    Rectangle {
        objectName: "skeletonBox"
        anchors.centerIn: parent
        width: skeleton.boxWidth
        height: skeleton.boxHeight
        radius: 8
        color: Qt.rgba(skeleton.Material.hintTextColor.r, skeleton.Material.hintTextColor.g,
                       skeleton.Material.hintTextColor.b, 0.16)
    }
}
