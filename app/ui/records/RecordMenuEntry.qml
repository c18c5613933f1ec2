import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.Kit
import Vistaro.Models

// One entry of a record's menu: its icon in a 24 × 24 box, 12 of space, then its text; the delete
// entry is drawn in the error colour.
MenuItem {
    id: item

    property string recordId
    property string entry
    property string iconName
    property bool danger
    property color dangerColor

    Material.foreground: danger ? dangerColor : Material.foreground
    onTriggered: RecordsTab.chooseMenuEntry(item.recordId, item.entry)

    contentItem: RowLayout {
        spacing: 12

        Icon {
            name: item.iconName
            color: item.Material.foreground
        }
        Label {
            Layout.fillWidth: true
            text: item.text
            color: item.Material.foreground
            elide: Text.ElideRight
        }
    }
}
