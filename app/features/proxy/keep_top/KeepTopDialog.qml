import QtQuick
import QtQuick.Controls
import Wendrake

// How many proxies of a big subscription keep running, whether to test quickly and from which
// regions; or choose them by hand.
AppDialog {
    id: dialog
    objectName: "keepTopDialog"

    property var countries: []
    property int count: 0
    property var chosen: []
    property int keep: 5
    property bool quick: true

    maxContentWidth: 352
    minContentWidth: 300

    KeepTopDialogState {
        id: choice
        count: dialog.count
        Component.onCompleted: {
            keep = dialog.keep
            quick = dialog.quick
            chosen = dialog.chosen
            countries = dialog.countries
        }
    }

    contentItem: Flickable {
        implicitHeight: body.implicitHeight
        implicitWidth: 352
        contentHeight: body.implicitHeight
        clip: true
        Column {
            id: body
            width: parent.width
            spacing: 16
            Row {
                spacing: 12
                Rectangle {
                    width: 44; height: 44; radius: 22
                    color: Theme.theme.colorScheme.primaryContainer
                    ProxyGlyph { anchors.centerIn: parent; name: "filter"; size: 22; color: Theme.theme.colorScheme.onPrimaryContainer }
                }
                Column {
                    width: body.width - 56
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "keepTopTitle"
                        text: L10n.tr.text("dialogs.keepTop.title")
                        font.pixelSize: 20
                        color: Theme.theme.colorScheme.onSurface
                    }
                    Text {
                        width: parent.width
                        text: choice.subtitle
                        font.pixelSize: 12
                        color: Theme.theme.colorScheme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
            }
            Row {
                spacing: 10
                KeepTopDots {
                    anchors.verticalCenter: parent.verticalCenter
                    kept: choice.kept
                    total: dialog.count
                    shimmer: choice.shimmer
                }
                Text {
                    objectName: "keepTopFigures"
                    anchors.verticalCenter: parent.verticalCenter
                    text: choice.figures
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.theme.colorScheme.onSurfaceVariant
                }
            }
            QuickTestSwitch {
                objectName: "quickTest"
                width: body.width
                visible: choice.showQuick
                value: choice.quick
                onToggled: value => choice.quick = value
            }
            KeepButton {
                id: keepButton
                width: body.width
                label: choice.keepLabel
                tooltip: L10n.tr.text("dialogs.keepTop.howMany")
                counts: choice.choices
                current: choice.keep
                regionChooser: Component {
                    CountryPill {
                        countries: dialog.countries
                        chosen: choice.chosen
                        onChangedSet: codes => choice.chosen = codes
                    }
                }
                onPicked: value => choice.keep = value
                onPressed: dialog.route.pop(choice.answer())
            }
            AbstractButton {
                objectName: "pickByHand"
                width: body.width
                implicitHeight: 44
                onClicked: dialog.route.pop(choice.pickByHandAnswer())
                background: Rectangle { radius: 22; color: "transparent" }
                contentItem: Row {
                    spacing: 8
                    leftPadding: (parent.width - implicitWidth) / 2
                    ProxyGlyph { anchors.verticalCenter: parent.verticalCenter; name: "checklist"; size: 18; color: Theme.theme.colorScheme.primary }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr.text("dialogs.keepTop.pickByHand")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.theme.colorScheme.primary
                    }
                }
            }
        }
    }
}
