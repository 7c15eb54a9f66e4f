import QtQuick
import QtQuick.Controls

// A sheet's content for the tests: a heading, some rows and a button that closes it with a value.
Column {
    property var route
    property string heading: ""
    property int rows: 3
    width: parent ? parent.width : 400
    padding: 24
    spacing: 8
    Label {
        text: heading
        font.pixelSize: 20
    }
    Repeater {
        model: rows
        Label { text: "Row " + (index + 1) }
    }
    Button {
        objectName: "sheetPick"
        text: "Pick"
        onClicked: route.pop("picked")
    }
}
