import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown when a start-up step failed: which step, and the error, selectable for a report.
Pane {
    id: failure

    required property string title
    required property string message
    required property string details

    anchors.fill: parent
    padding: 24

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            objectName: "startFailureTitle"
            text: failure.title
            font.pixelSize: 22
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "startFailureMessage"
            text: failure.message
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            TextArea {
                objectName: "startFailureDetails"
                text: failure.details
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
            }
        }
    }
}
