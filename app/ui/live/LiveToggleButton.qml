import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.Kit

// A toggle of the control panel (tonal when active) or of the full-screen overlay (white, with a light
// circle and the accent colour when active); its label is its tooltip.
RoundButton {
    id: button

    property string label
    property string iconShape
    property bool active: false
    property bool overlay: false

    implicitWidth: 48
    implicitHeight: 48
    flat: overlay || !active
    Material.background: overlay ? (active ? Qt.rgba(1, 1, 1, 0.25) : "transparent") : undefined

    contentItem: LiveIcon {
        shape: button.iconShape
        size: 22
        color: button.overlay ? (button.active ? Kit.primaryColorOf(button) : "white") : button.Material.foreground
        opacity: button.enabled ? 1 : 0.38
    }

    ToolTip.visible: hovered
    ToolTip.text: label
}
