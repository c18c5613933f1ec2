import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An information sign whose tooltip, shown on hover, holds `text` wrapped at 300 wide.
Item {
    id: sign

    property string text

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight

    Icon {
        id: glyph
        anchors.centerIn: parent
        name: "info"
        size: 20
    }

    HoverHandler {
        id: hover
    }

    ToolTip {
        id: tip
        objectName: "tooltip"
        visible: hover.hovered
        contentItem: Label {
            text: sign.text
            width: Math.min(300, implicitWidth)
            wrapMode: Text.Wrap
            color: tip.Material.foreground
        }
        contentWidth: Math.min(300, contentItem.implicitWidth)
    }
}
