import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// A record's menu button; its entries are asked for when it opens. An empty 48 × 48 space when the
// record offers nothing.
Item {
    id: button

    property string recordId
    property bool hasMenu
    property color iconColor: Material.foreground
    // Made on the first opening: a menu made with every tile would cost each tile of the grid its
    // making, for the few that are ever opened.
    property Menu menu: null

    implicitWidth: 48
    implicitHeight: 48

    ToolButton {
        anchors.fill: parent
        visible: button.hasMenu
        Material.foreground: button.iconColor
        contentItem: Icon {
            name: "more_vert"
        }
        ToolTip.visible: hovered
        ToolTip.text: I18n.tr.text("common.menu")
        Accessible.name: ToolTip.text
        onClicked: {
            if (!button.menu)
                button.menu = menuComponent.createObject(button);
            const menu = button.menu;
            // The entries as the record allows them now.
            while (menu.count > 0)
                menu.takeItem(0).destroy();
            for (const entry of RecordsTab.menuEntries(button.recordId))
                menu.addItem(entryComponent.createObject(null, {
                    recordId: button.recordId, entry: entry.entry, text: entry.label, iconName: entry.icon,
                    danger: entry.danger,
                    dangerColor: Kit.colorSchemeOf(button).error
                }));
            menu.popup();
        }
    }

    Component {
        id: menuComponent
        Menu {}
    }

    Component {
        id: entryComponent
        RecordMenuEntry {}
    }
}
