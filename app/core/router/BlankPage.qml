import QtQuick
import Wendrake

// The plain canvas shown while the route table loads and for a location that names nothing.
Rectangle {
    objectName: "blankPage"
    property var routeInfo: ({})
    property QtObject container: null
    color: Theme.theme.scaffoldBackground
}
