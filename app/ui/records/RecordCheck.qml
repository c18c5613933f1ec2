import QtQuick
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit

// The round check toggle of a tile in selection mode.
Item {
    id: check

    property bool checked
    signal toggled

    implicitWidth: 48
    implicitHeight: 48
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: I18n.tr.text("recordGroup.select")
    Accessible.onToggleAction: toggled()

    Icon {
        anchors.centerIn: parent
        name: check.checked ? "check_circle" : "radio_button_unchecked"
        color: check.checked ? Kit.primaryColorOf(check) : Material.foreground
    }

    TapHandler {
        onTapped: check.toggled()
    }
}
