import QtQuick
import QtQuick.Controls
import Wendrake

// The pill under the connect button: the active outbound's delay while a connection runs, the
// offer to switch to the fastest selector, or a dead proxy. A tap tests again (or switches); a
// long press runs an upload test.
Item {
    id: indicator
    objectName: "activeProxyDelayIndicator"
    property QtObject container: null

    ActiveProxyDelayModel {
        id: model
        objectName: "activeProxyDelayModel"
        container: indicator.container
    }

    readonly property bool shown: model.look !== "hidden"
    readonly property color connected: Theme.theme.connectionButton.connectedColor
    readonly property color errorColor: Theme.theme.colorScheme.error
    readonly property color ink: Theme.theme.colorScheme.onSurface

    visible: shown
    implicitWidth: shown ? Math.max(pill.width, 48) : 0
    implicitHeight: shown ? 40 : 0

    ShimmerSkeleton {
        anchors.centerIn: parent
        visible: model.look === "loading"
        boxWidth: 48
        boxHeight: 18
    }

    Rectangle {
        id: pill
        objectName: "delayPill"
        anchors.centerIn: parent
        visible: model.look === "offer" || model.look === "dead" || model.look === "delay"
        height: 36
        radius: 18
        width: content.implicitWidth + 28
        Behavior on width { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
        color: model.look === "offer" ? Qt.rgba(indicator.connected.r, indicator.connected.g, indicator.connected.b, 0.16)
             : model.look === "dead" ? Qt.rgba(indicator.errorColor.r, indicator.errorColor.g, indicator.errorColor.b, 0.14)
             : Theme.theme.colorScheme.surfaceContainerHigh
        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.Button
        Accessible.name: model.accessibleName

        // Each look has its own content: a change cross-fades and grows from 0.94.
        Item {
            id: content
            anchors.centerIn: parent
            implicitWidth: model.look === "offer" ? offer.implicitWidth
                         : model.look === "dead" ? dead.implicitWidth : delay.implicitWidth
            implicitHeight: 24
            width: implicitWidth
            height: implicitHeight

            component Face: Row {
                property bool current: false
                anchors.centerIn: parent
                spacing: 6
                opacity: current ? 1 : 0
                scale: current ? 1 : 0.94
                Behavior on opacity { NumberAnimation { duration: 300 } }
                Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            }

            Face {
                id: offer
                objectName: "delayOffer"
                current: model.look === "offer"
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: Qt.rgba(indicator.errorColor.r, indicator.errorColor.g, indicator.errorColor.b, 0.18)
                    PrefGlyph { anchors.centerIn: parent; name: "errorCircle"; size: 14; color: indicator.errorColor }
                }
                PrefGlyph { anchors.verticalCenter: parent.verticalCenter; name: "bolt"; size: 18; color: indicator.connected }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr.text("connection.health.useFastest")
                    color: indicator.connected
                    font.pixelSize: Theme.theme.labelSize
                    font.weight: Font.DemiBold
                }
            }
            Face {
                id: dead
                objectName: "delayDead"
                current: model.look === "dead"
                PrefGlyph { anchors.verticalCenter: parent.verticalCenter; name: "errorCircle"; size: 18; color: indicator.errorColor }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr.text("pages.proxies.delay.unavailable")
                    color: indicator.errorColor
                    font.pixelSize: Theme.theme.labelSize
                    font.weight: Font.DemiBold
                }
            }
            Face {
                id: delay
                objectName: "delayValue"
                current: model.look === "delay"
                PrefGlyph { anchors.verticalCenter: parent.verticalCenter; name: "timer"; size: 18; color: indicator.ink }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: model.valid
                    text: model.delay + " ms"
                    color: Qt.rgba(indicator.ink.r, indicator.ink.g, indicator.ink.b, 0.7)
                    font.pixelSize: Theme.theme.labelSize
                }
                ShimmerSkeleton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !model.valid
                    boxWidth: 44
                    boxHeight: 16
                }
            }
        }

        MouseArea {
            objectName: "delayPillTap"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: model.tap()
            onPressAndHold: model.longPress()
        }
    }
}
