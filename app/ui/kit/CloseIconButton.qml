import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n

// A close button, at least 48 × 48, with the common close text as its tooltip. It calls `callback`
// when pressed and is disabled while there is none.
ToolButton {
    id: button

    property var callback: null

    enabled: typeof callback === "function"
    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)

    contentItem: Icon {
        name: "close"
        color: button.Material.foreground
    }

    ToolTip.visible: hovered
    ToolTip.text: I18n.tr.text("common.close")
    Accessible.name: ToolTip.text

    onClicked: {
        const handler = button.callback;
        handler();
    }
}
