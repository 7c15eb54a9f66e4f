import QtQuick
import Wendrake

// A round flag of a two-letter country code, with the organisation's mark over its corner; a
// globe for an empty code. One item without children: rows make and change many of them.
CountryFlagItem {
    id: flag
    property alias countryCode: flag.code
    property real size: 40

    implicitWidth: size
    implicitHeight: size
    inset: 4
    globe: true
    globeColor: Theme.theme.colorScheme.onSurfaceVariant
    Accessible.role: Accessible.Graphic
    Accessible.name: L10n.tr.text("pages.proxies.ipInfo.country")
    Accessible.description: code !== "" && organisationKnown
                            ? L10n.tr.text("pages.proxies.ipInfo.organization") + " " + organisation : ""
}
