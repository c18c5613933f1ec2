import QtQuick
import QtQuick.Controls
import Vistaro.Kit

// One colour of the accent palette, 40 by 40, with a check mark while it is the chosen one.
AbstractButton {
    id: swatch

    property color color
    property bool chosen: false

    readonly property color ink: Kit.colorSchemeOf(swatch).onSurface

    signal picked()

    implicitWidth: 40
    implicitHeight: 40
    // A colour has no name in the texts: screen readers read its code.
    Accessible.name: String(color)
    onClicked: picked()

    background: Rectangle {
        radius: 4
        color: swatch.color
        border.width: 1
        border.color: Qt.rgba(swatch.ink.r, swatch.ink.g, swatch.ink.b, 0.25)
    }

    contentItem: Icon {
        visible: swatch.chosen
        name: "check"
        color: swatch.color.hslLightness > 0.6 ? "black" : "white"
    }
}
