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
    flat: true
    // The state shows by a disc of our own under the icon, drawn whatever the renderer (the style's
    // raised shade needs shaders); the button reads as checked to assistive tools.
    checked: active
    readonly property color activeColor: overlay ? Qt.rgba(1, 1, 1, 0.25) : Kit.colorSchemeOf(button).secondaryContainer

    background: Rectangle {
        objectName: "toggleDisc"
        implicitWidth: 48
        implicitHeight: 48
        radius: width / 2
        color: button.active ? button.activeColor : "transparent"
        opacity: button.enabled ? 1 : 0.38
    }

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
