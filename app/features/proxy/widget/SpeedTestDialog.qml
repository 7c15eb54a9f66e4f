import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// Sets a speed test up: direction, amount per proxy, which proxies and how many of the fastest,
// with the estimate of what it moves; clears the saved results.
AppDialog {
    id: dialog
    objectName: "speedTestDialog"

    property QtObject container: null
    property int shownCount: 0
    property int chosenCount: -1
    property bool limitFlag: false
    readonly property alias speedState: st

    title: L10n.tr.text("pages.proxies.speedTest.title")
    icon: symbol
    minContentWidth: Math.min(420, (parent ? parent.width : 640) - 80) - leftPadding - rightPadding
    maxContentWidth: 420 - leftPadding - rightPadding

    SpeedTestDialogState {
        id: st
        container: dialog.container
        shownCount: dialog.shownCount
        chosenCount: dialog.chosenCount
        limitFlag: dialog.limitFlag
        dark: Theme.theme.dark
        primary: Theme.theme.colorScheme.primary
        onFinished: target => dialog.route.pop(target)
    }

    Component {
        id: symbol
        ProxyGlyph { name: "speed"; size: 24; color: Theme.theme.colorScheme.primary }
    }

    component Section: ColumnLayout {
        id: section
        property string heading
        property string hint: ""
        property alias options: segments.options
        property alias selected: segments.selected
        signal chosen(var value)
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.StyledText
            text: section.heading + (section.hint !== ""
                  ? " <font color=\"" + Theme.theme.colorScheme.onSurfaceVariant + "\">· " + section.hint + "</font>" : "")
            font.family: Theme.theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.theme.colorScheme.onSurface
            wrapMode: Text.Wrap
        }
        SegmentedChoice {
            id: segments
            Layout.fillWidth: true
            prefix: section.objectName
            accent: st.accent
            onChosen: value => section.chosen(value)
        }
    }

    contentItem: Flickable {
        implicitWidth: body.implicitWidth
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 16

            Section {
                objectName: "speedWhat"
                heading: L10n.tr.text("pages.proxies.speedTest.what")
                selected: st.direction
                options: [
                    {value: "download", label: L10n.tr.text("pages.proxies.speedTest.download"), icon: "arrowDown"},
                    {value: "upload", label: L10n.tr.text("pages.proxies.speedTest.upload"), icon: "arrowUp"},
                    {value: "both", label: L10n.tr.text("pages.proxies.speedTest.both"), icon: "upDown"}
                ]
                onChosen: value => st.setDirection(value)
            }
            Section {
                objectName: "speedWhich"
                visible: st.showWhich
                heading: L10n.tr.text("pages.proxies.speedTest.which")
                selected: st.target
                options: [
                    {value: "shown", label: L10n.tr.text("pages.proxies.speedTest.shown", {n: st.shownCount})},
                    {value: "chosen", label: L10n.tr.text("pages.proxies.speedTest.chosen", {n: Math.max(0, st.chosenCount)}),
                     enabled: st.chosenEnabled}
                ]
                onChosen: value => st.setTarget(value)
            }
            Section {
                objectName: "speedAmount"
                heading: L10n.tr.text("pages.proxies.speedTest.amount")
                hint: L10n.tr.text("pages.proxies.speedTest.amountHint")
                selected: st.size
                options: st.sizeChoices.map(n => ({value: n, label: L10n.tr.text("pages.settings.general.megabytes", {n: n})}))
                onChosen: value => st.setSize(value)
            }
            Section {
                objectName: "speedProxies"
                visible: st.showLimit
                heading: L10n.tr.text("pages.proxies.speedTest.proxies")
                hint: L10n.tr.text("pages.proxies.speedTest.proxiesHint")
                selected: st.selectedLimit
                options: st.limitChoices.map(n => ({value: n, label: "" + n}))
                         .concat([{value: 0, label: L10n.tr.text("pages.proxies.speedTest.all") + " " + st.count}])
                onChosen: value => st.setLimit(value)
            }

            Rectangle {
                objectName: "speedSummary"
                Layout.fillWidth: true
                implicitHeight: summary.implicitHeight + 24
                radius: 16
                color: Qt.rgba(st.accent.r, st.accent.g, st.accent.b, 0.10)
                Behavior on color { ColorAnimation { duration: 250 } }
                RowLayout {
                    id: summary
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Rectangle {
                        Layout.alignment: Qt.AlignVCenter
                        width: 40; height: 40; radius: 20
                        color: Qt.rgba(st.accent.r, st.accent.g, st.accent.b, 0.18)
                        ProxyGlyph {
                            anchors.centerIn: parent
                            name: st.direction === "download" ? "arrowDown" : st.direction === "upload" ? "arrowUp" : "upDown"
                            size: 22
                            color: st.accent
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "speedEstimate"
                            text: st.amount
                            color: st.accent
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 26
                            font.weight: Font.Bold
                            Behavior on color { ColorAnimation { duration: 250 } }
                        }
                        Text {
                            objectName: "speedDetail"
                            Layout.fillWidth: true
                            text: st.detail
                            wrapMode: Text.Wrap
                            color: Theme.theme.colorScheme.onSurfaceVariant
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 13
                        }
                    }
                }
            }

            AbstractButton {
                id: clearButton
                objectName: "speedClear"
                Layout.alignment: Qt.AlignRight
                enabled: !st.cleared && !st.clearing
                implicitHeight: 36
                implicitWidth: clearRow.implicitWidth + 20
                onClicked: st.clear()
                background: Rectangle {
                    radius: 18
                    color: clearButton.pressed ? Qt.rgba(Theme.theme.colorScheme.error.r, Theme.theme.colorScheme.error.g,
                                                         Theme.theme.colorScheme.error.b, 0.12) : "transparent"
                }
                contentItem: Item {
                    Row {
                        id: clearRow
                        anchors.centerIn: parent
                        spacing: 6
                        opacity: st.cleared ? 0.6 : 1
                        ProxyGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            name: st.cleared ? "check" : "sweep"
                            size: 18
                            color: Theme.theme.colorScheme.error
                        }
                        Text {
                            objectName: "speedClearText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.tr.text(st.cleared ? "pages.proxies.speedTest.cleared" : "pages.proxies.speedTest.clear")
                            color: Theme.theme.colorScheme.error
                            font.family: Theme.theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }
    }

    buttons: [
        DialogButton {
            objectName: "speedCancel"
            text: L10n.tr.text("common.cancel")
            onClicked: dialog.route.dismiss()
        },
        DialogFilledButton {
            objectName: "speedStart"
            focus: true
            enabled: !st.starting
            text: L10n.tr.text("pages.proxies.speedTest.start")
            onClicked: st.start()
        }
    ]
}
