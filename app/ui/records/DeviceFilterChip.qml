import QtQuick
import QtQuick.Controls.Material
import Vistaro.Kit

// One chip of the device row: the icon of the group's kind of device, when it has one, and the group's
// name (cut to 32 characters by the model), selected or not.
Rectangle {
    id: chip

    property string label
    // A DeviceType name, or empty for no icon.
    property string deviceType
    property bool selected
    signal chosen

    readonly property color primary: Kit.primaryColorOf(chip)
    readonly property real iconSpace: deviceType.length > 0 ? 20 + 4 : 0

    implicitWidth: iconSpace + Math.min(text.implicitWidth, 220) + 24
    implicitHeight: Math.max(32, text.implicitHeight + 12)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: chosen()
    radius: 8
    color: selected ? Qt.rgba(primary.r, primary.g, primary.b, 0.2) : "transparent"
    border.width: selected ? 0 : 1
    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.5)

    Row {
        anchors.centerIn: parent
        spacing: 4

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.deviceType.length > 0
            name: Kit.deviceTypeIcon(chip.deviceType)
            size: 20
            color: Material.foreground
        }
        Text {
            id: text
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 220)
            text: chip.label
            color: Material.foreground
            font.pixelSize: 14
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }

    TapHandler {
        onTapped: chip.chosen()
    }
}
