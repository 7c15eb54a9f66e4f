import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendrake

// The shell's frame: the shown branch's navigator on a plain surface, each branch keeping its
// pages and focus while another is shown; the first-run page outside the shell; a blank canvas
// while the router has nothing to show. Back (Escape, Alt+Left, the mouse's Back button) goes
// through the router's back rule.
Rectangle {
    id: shell
    objectName: "appShell"
    required property AppRouter router
    property QtObject container: null
    property bool rightToLeft: false
    property bool animate: true

    readonly property var allBranches: ["home", "profiles", "settings", "logs", "about"]
    readonly property string shownBranch: router && router.branchIndex >= 0 ? (router.branches[router.branchIndex] || "") : ""
    readonly property bool outside: router && !router.blank && router.branchIndex < 0

    color: Theme.theme.scaffoldBackground

    StackLayout {
        id: branches
        objectName: "branches"
        anchors.fill: parent
        visible: shell.router && !shell.router.blank && !shell.outside
        currentIndex: Math.max(0, shell.allBranches.indexOf(shell.shownBranch))
        onCurrentIndexChanged: if (itemAt(currentIndex)) itemAt(currentIndex).forceActiveFocus()

        Repeater {
            model: shell.allBranches
            BranchNavigator {
                required property string modelData
                branch: modelData
                router: shell.router
                container: shell.container
                rightToLeft: shell.rightToLeft
                animate: shell.animate
            }
        }
    }

    Loader {
        id: outsidePage
        objectName: "outsidePage"
        anchors.fill: parent
        active: shell.outside
        property var info: shell.router ? shell.router.outsidePage : ({})
        onInfoChanged: if (active && info.page) setSource(info.page, { routeInfo: info, container: shell.container })
        onActiveChanged: if (active && info.page) setSource(info.page, { routeInfo: info, container: shell.container })
    }

    BlankPage {
        anchors.fill: parent
        visible: !shell.router || shell.router.blank
    }

    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        context: Qt.WindowShortcut
        onActivated: if (shell.router) shell.router.back()
    }

    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: if (shell.router) shell.router.back()
    }
}
