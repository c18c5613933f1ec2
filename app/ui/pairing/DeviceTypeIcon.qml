import QtQuick
import QtQuick.Controls.Material

// The symbol of a kind of device ("android", "ios", "mac", "windows", "unknown", "thisDevice"):
// a phone for the phones, a computer for everything else. Drawn from shapes, so no icon font is needed.
Item {
    id: icon

    property string deviceType
    property real size: 40
    property color color: Material.foreground

    readonly property bool phone: deviceType === "android" || deviceType === "ios"

    implicitWidth: size
    implicitHeight: size

    // A phone: an upright rounded body with a speaker slit.
    Rectangle {
        visible: icon.phone
        anchors.centerIn: parent
        width: icon.size * 0.5
        height: icon.size * 0.85
        radius: icon.size * 0.08
        color: "transparent"
        border.width: Math.max(1, icon.size * 0.06)
        border.color: icon.color

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: icon.size * 0.07
            width: parent.width * 0.3
            height: Math.max(1, icon.size * 0.04)
            color: icon.color
        }
    }

    // A computer: a screen on a stand.
    Item {
        visible: !icon.phone
        anchors.fill: parent

        Rectangle {
            id: screen
            anchors.horizontalCenter: parent.horizontalCenter
            y: icon.size * 0.12
            width: icon.size * 0.86
            height: icon.size * 0.56
            radius: icon.size * 0.05
            color: "transparent"
            border.width: Math.max(1, icon.size * 0.06)
            border.color: icon.color
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: screen.bottom
            width: icon.size * 0.08
            height: icon.size * 0.12
            color: icon.color
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: screen.y + screen.height + icon.size * 0.12
            width: icon.size * 0.4
            height: Math.max(1, icon.size * 0.06)
            color: icon.color
        }
    }
}
