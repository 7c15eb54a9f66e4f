import QtQuick

// Lets the arrow keys move the focus to the nearest focusable control in their direction, within
// this item. In a text field the arrows keep their meaning there.
Item {
    id: wrapper

    function candidates(item, out) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible || !child.enabled)
                continue
            // Controls take the focus by their focus policy; plain items by activeFocusOnTab.
            const policy = child.focusPolicy
            if (policy !== undefined ? (policy & Qt.TabFocus) : child.activeFocusOnTab)
                out.push(child)
            candidates(child, out)
        }
        return out
    }

    function nearest(from, key) {
        const origin = from.mapToItem(null, from.width / 2, from.height / 2)
        let best = null
        let bestScore = Infinity
        for (const item of candidates(wrapper, [])) {
            if (item === from)
                continue
            const c = item.mapToItem(null, item.width / 2, item.height / 2)
            const dx = c.x - origin.x
            const dy = c.y - origin.y
            let along, across
            if (key === Qt.Key_Down) { along = dy; across = dx }
            else if (key === Qt.Key_Up) { along = -dy; across = dx }
            else if (key === Qt.Key_Right) { along = dx; across = dy }
            else { along = -dx; across = dy }
            if (along < 1)
                continue
            const score = along + 2 * Math.abs(across)
            if (score < bestScore) {
                bestScore = score
                best = item
            }
        }
        return best
    }

    Keys.onPressed: event => {
        if (![Qt.Key_Up, Qt.Key_Down, Qt.Key_Left, Qt.Key_Right].includes(event.key))
            return
        if (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        const focused = wrapper.Window.activeFocusItem
        if (!focused || focused.cursorPosition !== undefined)
            return
        const target = nearest(focused, event.key)
        if (target) {
            target.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
    }
}
