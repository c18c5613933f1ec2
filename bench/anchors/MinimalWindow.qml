import QtQuick
import QtQuick.Controls

Page {
    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: "Vistaro"
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            text: "A minimal window"
        }
        Button {
            text: "Button"
        }
    }
}
