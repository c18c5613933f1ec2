import QtQuick
import QtQuick.Controls.Material

// A decorative area of a given size, shifted sideways by `offset`, painted with `gradient`: at 93 %
// opacity in a dark theme and 95 % in a light one. The text direction reaches the painting through
// the gradient's rotation.
Item {
    id: glow

    property var gradient
    property size areaSize: Qt.size(width, height)
    property real offset: 0

    GradientCanvas {
        x: glow.offset
        width: glow.areaSize.width
        height: glow.areaSize.height
        gradient: glow.gradient
        opacity: glow.Material.theme === Material.Dark ? 0.93 : 0.95
    }
}
