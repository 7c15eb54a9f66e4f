import QtQml

// A view's "just copied" flag: set by mark(), cleared 1400 ms after the last mark.
QtObject {
    id: flag

    property bool value: false

    function mark() {
        value = true
        timer.restart()
    }

    property Timer timer: Timer {
        id: timer
        interval: 1400
        onTriggered: flag.value = false
    }
}
