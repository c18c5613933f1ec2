import QtQuick
import QtQuick.Controls

// A rounded pill with white, semibold text of size 11, at most two lines.
Rectangle {
    id: pill

    property string text
    property color pillColor: Qt.rgba(0, 0, 0, 0.87)

    implicitWidth: Math.min(label.implicitWidth + 12, parent ? parent.width - 12 : 108)
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: pillColor

    Label {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        verticalAlignment: Text.AlignVCenter
        text: pill.text
        color: "white"
        font.pixelSize: 11
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
