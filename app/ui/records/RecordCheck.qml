import QtQuick
import QtQuick.Controls.Material
import Vistaro.Kit

// The round check toggle of a tile in selection mode.
Item {
    id: check

    property bool checked
    signal toggled

    implicitWidth: 48
    implicitHeight: 48

    Rectangle {
        anchors.centerIn: parent
        width: 22
        height: 22
        radius: 11
        color: check.checked ? Kit.primaryColorOf(check) : "transparent"
        border.width: 2
        border.color: check.checked ? Kit.primaryColorOf(check) : Material.foreground

        Text {
            anchors.centerIn: parent
            visible: check.checked
            text: "\u2713"
            color: Kit.colorSchemeOf(check).onPrimary
            font.pixelSize: 14
            font.bold: true
        }
    }

    TapHandler {
        onTapped: check.toggled()
    }
}
