import QtQuick

// Around the application: the window's events and its close request arrive here.
Item {
    objectName: "windowWrapper"
}
