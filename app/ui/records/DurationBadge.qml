import QtQuick

// A video's length ("m:ss") on a small dark box.
Rectangle {
    id: badge

    property string durationText
    property color boxColor: Qt.rgba(0, 0, 0, 0.6)

    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 2
    radius: 4
    color: boxColor

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.durationText
        color: "white"
        font.pixelSize: 11
    }
}
