import QtQuick
import QtQuick.Controls.Material
import Vistaro.Kit

// One chip of the device row: the group's name (cut to 32 characters by the model), selected or not.
Rectangle {
    id: chip

    property string label
    property bool selected
    signal chosen

    readonly property color primary: Kit.primaryColorOf(chip)

    implicitWidth: Math.min(text.implicitWidth, 220) + 24
    implicitHeight: Math.max(32, text.implicitHeight + 12)
    radius: 8
    color: selected ? Qt.rgba(primary.r, primary.g, primary.b, 0.2) : "transparent"
    border.width: selected ? 0 : 1
    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.5)

    Text {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, 220)
        text: chip.label
        color: Material.foreground
        font.pixelSize: 14
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }

    TapHandler {
        onTapped: chip.chosen()
    }
}
