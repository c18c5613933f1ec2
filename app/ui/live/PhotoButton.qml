import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit

// The photo button: a camera icon, at least 48 × 48; on the overlay accent when compact.
RoundButton {
    id: button

    property bool compact: false

    objectName: "photoButton"
    implicitWidth: 56
    implicitHeight: 56
    Material.background: compact ? Kit.primaryColorOf(button) : undefined

    contentItem: LiveIcon {
        shape: "camera"
        size: 26
        color: button.compact ? "white" : button.Material.foreground
        opacity: button.enabled ? 1 : 0.38
    }

    ToolTip.visible: hovered
    ToolTip.text: I18n.tr.text("live.takePhoto")
}
