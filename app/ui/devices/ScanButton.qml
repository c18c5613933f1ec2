import QtQuick
import QtQuick.Controls
import Vistaro.I18n
import Vistaro.Kit

// The refresh button of the nearby devices: a refresh icon, a small spinner in its place while a scan
// runs. It stays pressable during a scan.
ToolButton {
    id: button

    property bool scanning: false

    objectName: "scanButton"
    ToolTip.visible: hovered
    ToolTip.text: I18n.tr.text("webcamTab.refresh")
    Accessible.name: ToolTip.text

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24

        Icon {
            anchors.centerIn: parent
            visible: !button.scanning
            name: "refresh"
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 24
            height: 24
            running: button.scanning
            visible: running
        }
    }
}
