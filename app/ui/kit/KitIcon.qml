import QtQuick
import QtQuick.Controls.Material

// A small symbol drawn from the system font: "close", "info" or "error".
Text {
    property string name
    property real size: 20

    readonly property var glyphs: ({ "close": "\u2715", "info": "\u24d8", "error": "\u26a0" })

    text: glyphs[name] || ""
    font.pixelSize: size
    color: Material.foreground
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
