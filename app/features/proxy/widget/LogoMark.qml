import QtQuick
import Wendrake

// The program's logo in three bands: `lit` bands in the colour, the rest at 25 %; or, loading,
// the bands lighting up one after another on the ambient clock (still when quiet).
Item {
    id: logo
    property color color: "black"
    property int lit: 3
    property bool loading: false
    property bool quiet: false

    implicitWidth: 13
    implicitHeight: 13

    function faint(c) { return Qt.rgba(c.r, c.g, c.b, c.a * 0.25) }
    function at(c, a) { return Qt.rgba(c.r, c.g, c.b, c.a * a) }

    LogoBandsItem {
        visible: !logo.loading
        anchors.fill: parent
        first: logo.lit >= 1 ? logo.color : logo.faint(logo.color)
        second: logo.lit >= 2 ? logo.color : logo.faint(logo.color)
        third: logo.lit >= 3 ? logo.color : logo.faint(logo.color)
    }
    Loader {
        active: logo.loading
        anchors.fill: parent
        sourceComponent: AmbientLoop {
            id: loop
            period: 2.8
            animationsEnabled: AmbientGates.appSeen && !logo.quiet
            still: Component {
                LogoBandsItem {
                    first: logo.at(logo.color, FlagSupport.loadingAlpha(0, 0))
                    second: logo.at(logo.color, FlagSupport.loadingAlpha(0, 1))
                    third: logo.at(logo.color, FlagSupport.loadingAlpha(0, 2))
                }
            }
            loopForm: Component {
                LogoBandsItem {
                    first: logo.at(logo.color, FlagSupport.loadingAlpha(loop.phase, 0))
                    second: logo.at(logo.color, FlagSupport.loadingAlpha(loop.phase, 1))
                    third: logo.at(logo.color, FlagSupport.loadingAlpha(loop.phase, 2))
                }
            }
        }
    }
}
