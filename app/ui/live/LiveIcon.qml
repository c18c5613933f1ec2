import QtQuick

// The live screens' small drawn icons: "record" (a dot), "stop" (a square), "camera", "ended" (a
// crossed frame), "switch", "quality", "mirror", "fullscreen", "play" and "pause".
Item {
    id: icon

    property string shape
    property real size: 24
    property color color: "white"

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.centerIn: parent
        visible: icon.shape === "record"
        width: icon.size * 0.6
        height: width
        radius: width / 2
        color: icon.color
    }
    Rectangle {
        anchors.centerIn: parent
        visible: icon.shape === "stop" || icon.shape === "fullscreen"
        width: icon.size * 0.5
        height: width
        radius: icon.shape === "stop" ? 2 : 0
        color: icon.shape === "stop" ? icon.color : "transparent"
        border.width: icon.shape === "fullscreen" ? 2 : 0
        border.color: icon.color
    }
    Rectangle {
        anchors.centerIn: parent
        visible: icon.shape === "camera" || icon.shape === "ended"
        width: icon.size * 0.8
        height: icon.size * 0.55
        radius: 3
        color: "transparent"
        border.width: Math.max(2, icon.size / 14)
        border.color: icon.color

        Rectangle {
            anchors.centerIn: parent
            width: parent.height * 0.5
            height: width
            radius: width / 2
            color: "transparent"
            border.width: parent.border.width
            border.color: icon.color
            visible: icon.shape === "camera"
        }
        Rectangle {
            anchors.centerIn: parent
            visible: icon.shape === "ended"
            width: parent.width * 1.1
            height: parent.border.width
            rotation: -35
            color: icon.color
        }
    }
    Text {
        anchors.centerIn: parent
        visible: text.length > 0
        color: icon.color
        font.pixelSize: icon.size * 0.7
        font.bold: true
        text: ({ switch: "⇄", quality: "HQ", mirror: "⇋", play: "▶", pause: "❚❚" })[icon.shape] || ""
    }
}
