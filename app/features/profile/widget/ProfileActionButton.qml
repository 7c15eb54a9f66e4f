import QtQuick
import QtQuick.Controls
import Wendrake

// The tile's action slot: the update's progress and result for a subscription, otherwise the
// menu button. Each change fades in over the first 60 % of 300 ms while it scales in.
Item {
    id: slot
    objectName: "profileActionButton"

    // "idle", "updating", "succeeded" or "failed".
    property string updateState: "idle"
    property bool remote: false
    property Component menuButton
    readonly property string shown: remote ? updateState : "idle"

    implicitWidth: 48
    implicitHeight: 48

    Loader {
        id: content
        anchors.centerIn: parent
        sourceComponent: slot.shown === "updating" ? updating
                       : slot.shown === "succeeded" ? succeeded
                       : slot.shown === "failed" ? failed
                       : slot.menuButton
        onLoaded: if (item) appear.restart()
    }

    ParallelAnimation {
        id: appear
        NumberAnimation { target: content.item; property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
        NumberAnimation { target: content.item; property: "scale"; from: 0.6; to: 1; duration: 300; easing.type: Easing.OutBack }
    }

    Component {
        id: updating
        UpdatingIndicator {
            ToolTip.visible: hover.hovered
            ToolTip.text: L10n.tr.text("pages.profiles.update")
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.tr.text("pages.profiles.update")
            HoverHandler { id: hover }
        }
    }
    Component {
        id: succeeded
        LineGlyph {
            objectName: "updateSucceeded"
            name: "checkCircle"
            size: 24
            color: Theme.theme.dark ? "#81C784" : "#2E7D32"
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.tr.text("pages.profiles.msg.update.success")
        }
    }
    Component {
        id: failed
        LineGlyph {
            objectName: "updateFailed"
            name: "errorCircle"
            size: 24
            color: Theme.theme.colorScheme.error
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.tr.text("pages.profiles.msg.update.failure")
        }
    }
}
