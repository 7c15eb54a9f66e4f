import QtQuick
import QtQuick.Controls
import Wendrake

// One branch's own page stack, mirroring the router's pages for that branch: the pages they
// share stay, the rest are popped and pushed with the page's own transition.
FocusScope {
    id: scope
    objectName: "branch_" + branch
    required property string branch
    required property AppRouter router
    property QtObject container: null
    property bool rightToLeft: false
    property bool animate: true

    property var shownKeys: []
    property var motion: ({ animated: false })

    Component.onCompleted: sync()
    onRouterChanged: sync()

    Connections {
        target: scope.router
        function onBranchPagesChanged(name) { if (name === scope.branch) scope.sync() }
        function onTableChanged() { scope.sync() }
    }

    function operation() {
        return scope.animate && scope.motion.animated ? StackView.Transition : StackView.Immediate
    }

    function propertiesOf(page) {
        return { routeInfo: page, container: scope.container, router: scope.router }
    }

    function sync() {
        if (!router)
            return
        router.registerBranchScope(branch, scope)
        const pages = router.pagesOf(branch)
        let common = 0
        while (common < shownKeys.length && common < pages.length && shownKeys[common] === pages[common].key)
            common++
        if (common === shownKeys.length && common === pages.length)
            return
        if (common === 0) {
            stack.clear(StackView.Immediate)
            for (let i = 0; i < pages.length; ++i) {
                scope.motion = router.transitionOf(pages[i].transition, scope.rightToLeft)
                stack.push(pages[i].page, propertiesOf(pages[i]),
                           i === pages.length - 1 && i > 0 ? operation() : StackView.Immediate)
            }
        } else {
            if (common < stack.depth) {
                scope.motion = router.transitionOf(shownKeys.length > 0 ? stack.currentItem.routeInfo.transition : null,
                                                   scope.rightToLeft)
                stack.pop(stack.get(common - 1), common === pages.length ? operation() : StackView.Immediate)
            }
            for (let j = common; j < pages.length; ++j) {
                scope.motion = router.transitionOf(pages[j].transition, scope.rightToLeft)
                stack.push(pages[j].page, propertiesOf(pages[j]),
                           j === pages.length - 1 ? operation() : StackView.Immediate)
            }
        }
        shownKeys = pages.map(p => p.key)
    }

    StackView {
        id: stack
        objectName: "branchStack_" + scope.branch
        anchors.fill: parent
        focus: true

        readonly property real slideFrom: scope.motion.slideFrom || 1
        readonly property bool fades: !!scope.motion.fades

        pushEnter: Transition {
            NumberAnimation { property: "x"; from: stack.fades ? 0 : stack.slideFrom * stack.width; to: 0
                              duration: stack.fades ? 0 : scope.motion.forwardMs || 0; easing.type: Easing.Linear }
            NumberAnimation { property: "opacity"; from: stack.fades ? 0 : 1; to: 1
                              duration: stack.fades ? scope.motion.forwardMs || 0 : 0; easing.type: Easing.Linear }
        }
        pushExit: Transition {}
        popEnter: Transition {}
        popExit: Transition {
            NumberAnimation { property: "x"; from: 0; to: stack.fades ? 0 : stack.slideFrom * stack.width
                              duration: stack.fades ? 0 : scope.motion.reverseMs || 0; easing.type: Easing.Linear }
            NumberAnimation { property: "opacity"; from: 1; to: stack.fades ? 0 : 1
                              duration: stack.fades ? scope.motion.reverseMs || 0 : 0; easing.type: Easing.Linear }
        }
        replaceEnter: pushEnter
        replaceExit: pushExit
    }
}
