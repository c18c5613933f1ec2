import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.Kit

// One card of the settings list: its title, then its rows, on a slightly raised outlined surface.
Pane {
    id: section

    property string title
    readonly property color primary: Kit.primaryColorOf(section)
    default property alias rows: column.data

    Layout.fillWidth: true
    padding: 0
    topPadding: 16
    bottomPadding: 16
    Material.elevation: 1
    background: Rectangle {
        radius: 16
        color: Kit.colorSchemeOf(section).surface
        border.width: 1
        border.color: Qt.rgba(section.primary.r, section.primary.g, section.primary.b, 0.15)
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        Label {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 10
            Layout.fillWidth: true
            text: section.title
            font.pixelSize: 16
            font.weight: Font.Medium
        }

        ColumnLayout {
            id: column
            Layout.fillWidth: true
            spacing: 0
        }
    }
}
