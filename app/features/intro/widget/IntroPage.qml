import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// The first-run page: logo and banner, language, region and error reporting, where the terms,
// the privacy policy, the source and the licence are, and Start.
Page {
    id: page
    objectName: "page_intro"
    property var routeInfo: ({})
    property QtObject container: null
    property AppRouter router: null

    IntroPageModel {
        id: intro
        objectName: "introPageModel"
        container: page.container
    }

    background: Rectangle { color: Theme.theme.scaffoldBackground }

    readonly property color onSurface: Theme.theme.colorScheme.onSurface
    readonly property color onSurfaceVariant: Theme.theme.colorScheme.onSurfaceVariant

    // A focus stop: Select, Enter, keypad Enter and Space open its page; other keys travel on.
    component FocusStop: FocusScope {
        id: stop
        required property string stopKey
        activeFocusOnTab: true
        objectName: "stop_" + stopKey
        Keys.onPressed: event => {
            if (intro.isActivationKey(event.key)) {
                intro.open(stop.stopKey)
                event.accepted = true
            }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        anchors.bottomMargin: bar.height
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            readonly property real side: Math.min(body.width, 620)
            x: (body.width - width) / 2
            y: 16
            width: side
            spacing: 8

            Image {
                objectName: "introLogo"
                Layout.alignment: Qt.AlignHCenter
                source: "qrc:/qt/qml/Wendrake/assets/images/logo.svg"
                readonly property real edge: 0.4 * column.side
                sourceSize: Qt.size(edge, edge)
                Layout.preferredWidth: edge
                Layout.preferredHeight: edge
                fillMode: Image.PreserveAspectFit
            }
            Label {
                objectName: "introBanner"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.text("intro.banner")
                font.pixelSize: Theme.theme.bodySize * 1.15
                color: page.onSurface
            }
            LocalePrefTile {
                objectName: "introLocaleTile"
                Layout.fillWidth: true
                container: page.container
                onChosen: locale => intro.languageChosen(locale)
            }
            ChoicePreferenceWidget {
                objectName: "introRegionTile"
                Layout.fillWidth: true
                container: page.container
                preference: intro.regionPreference
                title: L10n.tr.text("pages.settings.routing.region")
                glyph: "place"
                choices: intro.regionChoices
                labels: intro.regionLabels
                selected: intro.region
                showFlag: true
                storeDirectly: false
                onChosen: value => intro.regionChosen(value)
            }
            EnableAnalyticsPrefTile {
                objectName: "introAnalyticsTile"
                Layout.fillWidth: true
                container: page.container
            }

            FocusStop {
                id: termsStop
                stopKey: "terms-and-conditions"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: terms.implicitHeight
                Label {
                    id: terms
                    objectName: "introTerms"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    text: intro.linkedText("intro.termsAndPolicyCaution", termsStop.activeFocus ? ["tap"] : [])
                    font.pixelSize: Theme.theme.labelSize
                    color: page.onSurfaceVariant
                    onLinkActivated: link => intro.open(link)
                    HoverHandler { cursorShape: terms.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
            }
            FocusStop {
                stopKey: "privacy-policy"
                Layout.leftMargin: 8
                implicitWidth: privacy.implicitWidth
                implicitHeight: privacy.implicitHeight
                Button {
                    id: privacy
                    objectName: "introPrivacy"
                    flat: true
                    focusPolicy: Qt.NoFocus
                    focus: true
                    text: L10n.tr.text("pages.about.privacyPolicy")
                    contentItem: RowLayout {
                        spacing: 8
                        PrefGlyph { name: "privacy"; size: 20; color: Theme.theme.colorScheme.primary }
                        Label {
                            text: privacy.text
                            color: Theme.theme.colorScheme.primary
                            font.pixelSize: Theme.theme.bodySize
                        }
                    }
                    background: Rectangle {
                        radius: 18
                        color: privacy.parent.activeFocus ? Qt.rgba(0.18, 0.49, 0.2, 0.14)
                             : privacy.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.1) : "transparent"
                    }
                    onClicked: intro.open("privacy-policy")
                }
            }
            FocusStop {
                id: githubStop
                stopKey: "github"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: info.implicitHeight
                Label {
                    id: info
                    objectName: "introInfo"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    text: intro.linkedText("intro.info", [].concat(githubStop.activeFocus ? ["tap_source"] : [],
                                                                    licenseStop.activeFocus ? ["tap_license"] : []))
                    font.pixelSize: Theme.theme.labelSize
                    color: page.onSurfaceVariant
                    onLinkActivated: link => intro.open(link)
                    HoverHandler { cursorShape: info.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
            }
            FocusStop {
                id: licenseStop
                stopKey: "license"
                Layout.fillWidth: true
                implicitHeight: 16
            }
        }
    }

    Item {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: start.height + 32

        Button {
            id: start
            objectName: "introStart"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            text: L10n.tr.text("common.start")
            // Drawn here: the style's raised button needs shader effects the software renderer lacks.
            contentItem: RowLayout {
                spacing: 10
                Item {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    PrefGlyph {
                        anchors.centerIn: parent
                        visible: !intro.starting
                        name: "rocket"
                        color: Theme.theme.colorScheme.onPrimaryContainer
                    }
                    BusyIndicator {
                        objectName: "introStarting"
                        anchors.fill: parent
                        padding: 0
                        visible: intro.starting
                        running: intro.starting
                    }
                }
                Label {
                    text: start.text
                    font.pixelSize: Theme.theme.titleSize
                    font.weight: Font.Medium
                    color: Theme.theme.colorScheme.onPrimaryContainer
                }
            }
            leftPadding: 20
            rightPadding: 24
            background: Rectangle {
                implicitHeight: 56
                radius: 16
                color: Theme.theme.colorScheme.primaryContainer
                opacity: start.down ? 0.85 : 1
                border.width: start.visualFocus ? 2 : 0
                border.color: Theme.theme.colorScheme.onSurface
            }
            onClicked: intro.start()
        }
    }
}
