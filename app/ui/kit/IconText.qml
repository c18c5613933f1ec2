import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An icon before a text in one colour: the content of a button that shows both. The pair stands in
// the middle of the space it gets, the icon at the start side; the text takes the button's font.
Item {
    id: content

    property string icon
    property string text
    property real iconSize: 18
    property color color: Material.foreground
    property alias font: label.font

    implicitWidth: iconSize + row.spacing + label.implicitWidth
    implicitHeight: Math.max(iconSize, label.implicitHeight)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: content.icon
            size: content.iconSize
            color: content.color
        }
        Label {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, content.width - content.iconSize - row.spacing)
            text: content.text
            color: content.color
            elide: Text.ElideRight
        }
    }
}
