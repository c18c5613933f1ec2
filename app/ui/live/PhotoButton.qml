import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit

// The photo button: a camera icon, at least 48 × 48; on the overlay accent when compact.
RoundButton {
    id: button

    property bool compact: false
    // The overlay accent of the compact button.
    property color accent: "transparent"

    objectName: "photoButton"
    implicitWidth: 56
    implicitHeight: 56
    Material.background: compact ? accent : undefined

    contentItem: Icon {
        name: "photo_camera"
        size: 26
        color: button.compact ? "white" : button.Material.foreground
    }

    ToolTip.visible: hovered
    ToolTip.text: I18n.tr.text("live.takePhoto")
    Accessible.name: ToolTip.text
}
