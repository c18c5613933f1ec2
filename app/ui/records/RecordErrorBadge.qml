import QtQuick
import QtQuick.Controls
import Vistaro.Kit

// The small error mark over a tile whose record failed or lost its file; its tooltip names the status.
Rectangle {
    id: badge

    property string statusLabel

    implicitWidth: 22
    implicitHeight: 22
    radius: 11
    color: Kit.surfaceColorOf(badge)

    Icon {
        anchors.centerIn: parent
        name: "error"
        size: 18
        color: Kit.colorSchemeOf(badge).error
    }

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: statusLabel
}
