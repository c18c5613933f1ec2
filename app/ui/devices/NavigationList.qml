pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.Theme

// The five tabs as a list (a divider before Settings) and, in the side panel only while the server
// is down, the restart entry (index 5).
ColumnLayout {
    id: list

    property bool drawer: false

    signal selected(int index)

    spacing: 2

    // One row per tab, kept across tab and language changes, which only change the rows' texts: a
    // layout whose rows are remade while it lies in a popup that the window's resize resizes reads
    // rows already gone.
    Repeater {
        model: HomeShell.destinations.length

        ColumnLayout {
            id: destination

            required property int index
            readonly property var modelData: HomeShell.destinations[destination.index]
            readonly property bool current: destination.index === HomeShell.tab

            Layout.fillWidth: true
            spacing: 2

            MenuSeparator {
                visible: destination.index === 3
                Layout.fillWidth: true
            }
            ItemDelegate {
                objectName: "navigation_" + destination.index
                Accessible.name: destination.modelData.label
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                highlighted: destination.current
                onClicked: list.selected(destination.index)
                background: Rectangle {
                    radius: 24
                    color: destination.current ? Theme.colors.secondaryContainer : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 12

                    Icon {
                        name: destination.modelData.icon
                        color: destination.current ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: destination.modelData.label
                        color: destination.current ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                        font.bold: destination.current
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
    MenuSeparator {
        visible: !list.drawer && HomeShell.serverFailed
        Layout.fillWidth: true
    }
    ItemDelegate {
        objectName: "restartEntry"
        Accessible.name: I18n.tr.text("error.error")
        visible: !list.drawer && HomeShell.serverFailed
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        onClicked: list.selected(5)
        contentItem: RowLayout {
            spacing: 12

            Icon {
                name: "error"
                color: Theme.colors.error
            }
            Label {
                Layout.fillWidth: true
                text: I18n.tr.text("error.error")
                color: Theme.colors.error
                elide: Text.ElideRight
            }
        }
    }
    Item {
        Layout.fillHeight: true
    }
}
