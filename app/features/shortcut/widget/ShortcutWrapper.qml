import QtQuick
import Wendrake

// Around the application: the application-wide keyboard shortcuts. A focused text field takes
// its own paste first.
Item {
    id: wrapper
    objectName: "shortcutWrapper"

    required property QtObject container

    PasteShortcut {
        id: shortcuts
        container: wrapper.container
    }

    // Exactly these modifiers; held keys paste again on every repeat.
    Shortcut {
        sequences: ["Ctrl+V", "Meta+V"]
        autoRepeat: true
        onActivated: shortcuts.paste()
    }

    Shortcut {
        sequence: "Select"
        onActivated: shortcuts.activateFocused(wrapper.Window.window)
    }
}
