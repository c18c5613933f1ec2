import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.Kit

// A toggle of the control panel (tonal when active) or of the full-screen overlay (white, with a light
// circle and the accent colour when active); its label is its tooltip and its name for screen readers.
// The tooltip shows below the button, off the status lines above the panel's toggles.
RoundButton {
    id: button

    property string label
    property string iconName
    property bool active: false
    property bool overlay: false

    implicitWidth: 48
    implicitHeight: 48
    flat: overlay || !active
    Material.background: overlay ? (active ? Qt.rgba(1, 1, 1, 0.25) : "transparent") : undefined

    contentItem: Icon {
        name: button.iconName
        color: button.overlay ? (button.active ? Kit.primaryColorOf(button) : "white") : button.Material.foreground
    }

    Accessible.name: label

    ToolTip {
        objectName: "toggleTip"
        y: button.height + 4
        visible: button.hovered
        text: button.label
    }
}
