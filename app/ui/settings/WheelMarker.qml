import QtQuick

// A marker of the colour wheel: a disc of the colour it marks, centred on (centreX, centreY), ringed
// white and dark so that it shows on every colour.
Rectangle {
    property real centreX
    property real centreY

    x: centreX - width / 2
    y: centreY - height / 2
    width: 16
    height: 16
    radius: 8
    border.width: 2
    border.color: "white"

    Rectangle {
        anchors.fill: parent
        anchors.margins: -1
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.5)
    }
}
