import QtQuick

// Around the application: the application-wide keyboard shortcuts.
Item {
    objectName: "shortcutWrapper"
}
