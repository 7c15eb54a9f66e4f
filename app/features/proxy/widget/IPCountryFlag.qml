import QtQuick
import Wendrake

// A round flag of a two-letter country code, with the organisation's mark over its corner; a
// placeholder for an empty code.
Item {
    id: flag
    property string countryCode
    property real size: 40
    property real radius: 8
    property string organisation

    implicitWidth: size
    implicitHeight: size
    Accessible.name: L10n.tr.text("pages.proxies.ipInfo.country")

    ProxyGlyph {
        visible: flag.countryCode === ""
        anchors.centerIn: parent
        name: "globe"
        size: flag.size
        color: Theme.theme.colorScheme.onSurfaceVariant
    }
    CountryFlagItem {
        visible: flag.countryCode !== ""
        anchors.centerIn: parent
        width: Math.max(0, flag.size - 8)
        height: width
        code: flag.countryCode
        radius: flag.radius
    }
    OrganisationFlag {
        visible: flag.countryCode !== "" && known
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        organisation: flag.organisation
        size: flag.size / 2.5
    }
}
