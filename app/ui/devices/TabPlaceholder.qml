import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.Theme

// A tab whose screen comes with a later part of the program: its title alone, claiming nothing.
Page {
    id: page

    property bool standalone: false

    signal backRequested

    background: Rectangle {
        color: page.standalone ? Theme.colors.surface : "transparent"
    }
    header: ToolBar {
        visible: page.standalone
        height: visible ? implicitHeight : 0
        Material.background: "transparent"
        Material.foreground: Theme.colors.onSurface
        Material.elevation: 0

        ToolButton {
            objectName: "placeholderBack"
            text: page.LayoutMirroring.enabled ? "\u2192" : "\u2190"
            font.pixelSize: 20
            onClicked: page.backRequested()
        }
    }

    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 32
        text: page.title
        font.pixelSize: 22
        color: Theme.colors.onSurfaceVariant
    }
}
