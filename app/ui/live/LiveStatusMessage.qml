import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.Kit

// A status in the picture area: an error mark, a spinner or an icon above a white, centred text.
ColumnLayout {
    id: message

    property string text
    property bool isError: false
    property bool showProgress: false
    property bool endedIcon: false

    spacing: 16

    Icon {
        Layout.alignment: Qt.AlignHCenter
        visible: message.isError
        name: "error"
        size: 48
        color: Kit.colorSchemeOf(message).error
    }
    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: !message.isError && message.showProgress
        running: visible
        Material.accent: "white"
    }
    Icon {
        Layout.alignment: Qt.AlignHCenter
        visible: !message.isError && !message.showProgress && message.endedIcon
        name: "videocam_off"
        size: 48
        color: Qt.rgba(1, 1, 1, 0.7)
    }
    Label {
        objectName: "statusText"
        Layout.fillWidth: true
        Layout.margins: 24
        text: message.text
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
