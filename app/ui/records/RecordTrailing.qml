import QtQuick
import Vistaro.Models

// The tile's control at its end: the check toggle in selection mode, the record menu otherwise,
// cross-fading when selection mode changes.
Item {
    id: trailing

    property string recordId
    property bool hasMenu
    property bool selected
    property color iconColor

    implicitWidth: 48
    implicitHeight: 48

    RecordCheck {
        anchors.fill: parent
        checked: trailing.selected
        opacity: RecordsTab.selectionMode ? 1 : 0
        visible: opacity > 0
        onToggled: RecordsTab.toggleRecordSelection(trailing.recordId)
        Behavior on opacity {
            NumberAnimation { duration: 350 }
        }
    }

    RecordMenuButton {
        anchors.fill: parent
        recordId: trailing.recordId
        hasMenu: trailing.hasMenu
        iconColor: trailing.iconColor
        opacity: RecordsTab.selectionMode ? 0 : 1
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: 350 }
        }
    }
}
