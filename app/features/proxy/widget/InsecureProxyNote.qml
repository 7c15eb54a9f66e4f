import QtQuick
import QtQuick.Layouts
import Wendrake

// Why a proxy is not secure and what to do about it; emphasised, it stands in an error box with
// its title.
Rectangle {
    id: note
    property string reason
    property bool emphasised: false
    readonly property color onBox: Theme.theme.colorScheme.onErrorContainer

    implicitWidth: column.implicitWidth + (emphasised ? 32 : 0)
    implicitHeight: column.implicitHeight + (emphasised ? 28 : 0)
    radius: 16
    color: emphasised ? Qt.rgba(Theme.theme.colorScheme.errorContainer.r, Theme.theme.colorScheme.errorContainer.g,
                                Theme.theme.colorScheme.errorContainer.b, 0.6) : "transparent"

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: note.emphasised ? 16 : 0
        anchors.topMargin: note.emphasised ? 14 : 0
        anchors.bottomMargin: note.emphasised ? 14 : 0
        spacing: 8
        RowLayout {
            visible: note.emphasised
            spacing: 8
            ProxyGlyph { name: "lockOpen"; size: 18; color: note.onBox }
            Text {
                objectName: "insecureNoteTitle"
                Layout.fillWidth: true
                text: L10n.tr.text("pages.proxies.insecure.title")
                color: note.onBox
                font.family: Theme.theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }
        Text {
            objectName: "insecureNoteReason"
            Layout.fillWidth: true
            text: L10n.tr && InsecureProxySupport.reasonText(note.reason)
            textFormat: Text.PlainText
            color: note.emphasised ? note.onBox : Theme.theme.colorScheme.onSurface
            font.family: Theme.theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "insecureNoteAdvice"
            Layout.fillWidth: true
            text: L10n.tr.text("pages.proxies.insecure.advice")
            color: note.emphasised ? note.onBox : Theme.theme.colorScheme.onSurfaceVariant
            font.family: Theme.theme.fontFamily
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
}
