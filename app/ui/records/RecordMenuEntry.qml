import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.Models

// One entry of a record's menu; the delete entry is drawn in the error colour.
MenuItem {
    id: item

    property string recordId
    property string entry
    property bool danger
    property color dangerColor

    Material.foreground: danger ? dangerColor : Material.foreground
    onTriggered: RecordsTab.chooseMenuEntry(item.recordId, item.entry)
}
