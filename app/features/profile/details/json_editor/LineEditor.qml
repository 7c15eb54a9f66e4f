import QtQuick
import QtQuick.Controls
import Wendrake

// The text view: a one-line field for each line in sight, over the editor's line list. A single
// text item would lay out the whole document before showing any of it. Line breaks, joins and
// pastes go through the list; the field handles everything within its line.
ListView {
    id: view
    objectName: "jsonTextArea"
    required property JsonLineModel lines
    property int pixelSize: 16
    property color textColor: "black"
    property color selectionColor: "#803399FF"
    readonly property int lineHeight: Math.ceil(metrics.height) + 4
    // Where the cursor goes once the field of its line exists.
    property int pendingRow: -1
    property int pendingColumn: 0

    model: lines
    clip: true
    focus: true
    activeFocusOnTab: true
    keyNavigationEnabled: false
    // A sideways drag selects within a line; a vertical one, the wheel and the bars scroll.
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    boundsMovement: Flickable.StopAtBounds
    contentWidth: Math.max(width, metrics.averageCharacterWidth * (lines.longestLine + 4))
    cacheBuffer: 200
    ScrollBar.vertical: ScrollBar {}
    ScrollBar.horizontal: ScrollBar {}

    FontMetrics {
        id: metrics
        font.family: "monospace"
        font.pixelSize: view.pixelSize
    }

    function placeCursor(row, column) {
        if (row < 0 || row >= count)
            return
        pendingRow = row
        pendingColumn = column
        currentIndex = row
        positionViewAtIndex(row, ListView.Contain)
        forceLayout()
        const field = itemAtIndex(row)
        if (field)
            take(field)
    }
    function take(field) {
        pendingRow = -1
        field.forceActiveFocus()
        field.cursorPosition = Math.min(pendingColumn, field.length)
    }
    // Keeps the cursor in sight when it moves along a line wider than the view.
    function follow(field) {
        const x = field.x + field.cursorRectangle.x
        if (x < contentX + 8)
            contentX = Math.max(0, x - 40)
        else if (x > contentX + width - 16)
            contentX = Math.min(contentWidth - width, x - width + 40)
    }
    function handleKey(field, event) {
        const row = field.index
        const from = field.selectionStart
        const to = field.selectionEnd
        const control = (event.modifiers & Qt.ControlModifier) !== 0
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        const page = Math.max(1, Math.floor(height / lineHeight) - 1)
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            placeCursor(row + 1, lines.breakLine(row, from, to))
        } else if (event.matches(StandardKey.Paste)) {
            const end = lines.paste(row, from, to)
            placeCursor(end.y, end.x)
        } else if (event.key === Qt.Key_Tab && !control) {
            const end = lines.replace(row, from, to, "  ")
            placeCursor(end.y, end.x)
        } else if (event.key === Qt.Key_Backspace && from === to && field.cursorPosition === 0 && row > 0) {
            placeCursor(row - 1, lines.joinWithPrevious(row))
        } else if (event.key === Qt.Key_Delete && from === to && field.cursorPosition === field.length && row + 1 < count) {
            placeCursor(row, lines.joinWithPrevious(row + 1))
        } else if (shift) {
            event.accepted = false
            return
        } else if (event.key === Qt.Key_Left && from === to && field.cursorPosition === 0 && row > 0) {
            placeCursor(row - 1, Number.MAX_SAFE_INTEGER)
        } else if (event.key === Qt.Key_Right && from === to && field.cursorPosition === field.length && row + 1 < count) {
            placeCursor(row + 1, 0)
        } else if (event.key === Qt.Key_Up && row > 0) {
            placeCursor(row - 1, field.cursorPosition)
        } else if (event.key === Qt.Key_Down && row + 1 < count) {
            placeCursor(row + 1, field.cursorPosition)
        } else if (event.key === Qt.Key_PageUp) {
            placeCursor(Math.max(0, row - page), field.cursorPosition)
        } else if (event.key === Qt.Key_PageDown) {
            placeCursor(Math.min(count - 1, row + page), field.cursorPosition)
        } else if (control && event.key === Qt.Key_Home) {
            placeCursor(0, 0)
        } else if (control && event.key === Qt.Key_End) {
            placeCursor(count - 1, Number.MAX_SAFE_INTEGER)
        } else {
            event.accepted = false
            return
        }
        event.accepted = true
    }

    delegate: TextInput {
        id: field
        required property int index
        required property string line
        objectName: "jsonTextLine_" + index
        width: view.contentWidth
        height: view.lineHeight
        leftPadding: 6
        verticalAlignment: TextInput.AlignVCenter
        text: line
        font: metrics.font
        color: view.textColor
        selectionColor: view.selectionColor
        selectedTextColor: view.textColor
        selectByMouse: true
        persistentSelection: false
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        focus: ListView.isCurrentItem
        onTextEdited: view.lines.setLine(index, text)
        onActiveFocusChanged: if (activeFocus && view.currentIndex !== index) view.currentIndex = index
        onCursorRectangleChanged: if (activeFocus) view.follow(field)
        Keys.onPressed: event => view.handleKey(field, event)
        Component.onCompleted: if (index === view.pendingRow) view.take(field)
    }
}
