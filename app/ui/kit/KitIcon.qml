import QtQuick
import QtQuick.Controls.Material

// A small symbol in `color`: "close" (a cross), "info" (an i in a ring) or "error" (an exclamation
// mark on a disc). Drawn from shapes and plain letters, so no icon font is needed.
Item {
    id: icon

    property string name
    property real size: 20
    property color color: Material.foreground

    implicitWidth: size
    implicitHeight: size

    Text {
        anchors.centerIn: parent
        visible: icon.name === "close"
        text: "\u2715"
        font.pixelSize: icon.size * 0.8
        color: icon.color
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: icon.size / 12
        visible: icon.name === "info" || icon.name === "error"
        radius: width / 2
        color: icon.name === "error" ? icon.color : "transparent"
        border.width: icon.name === "info" ? Math.max(1, icon.size / 12) : 0
        border.color: icon.color

        Text {
            anchors.centerIn: parent
            text: icon.name === "error" ? "!" : "i"
            font.pixelSize: icon.size * 0.6
            font.bold: true
            // On the filled disc the mark is cut out of it.
            color: icon.name === "error" ? icon.Material.background : icon.color
        }
    }
}
