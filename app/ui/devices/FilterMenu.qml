pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Models
import Vistaro.Theme

// The Webcam tab's filter of device types, under the button it is made for (its parent). Ticking a
// type keeps the menu open, so several types are set in one go.
Menu {
    id: filterMenu

    objectName: "filterMenu"
    x: I18n.rightToLeft ? 0 : parent.width - width
    y: parent.height
    // The menu lies in the window's overlay: it takes the view's theme itself.
    Material.theme: parent.Material.theme
    Material.accent: parent.Material.accent
    // Wide enough for the longest type's name ("Questo dispositivo") beside its box.
    background: Rectangle {
        implicitWidth: 240
        radius: 4
        color: Theme.colors.surfaceContainer
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    Repeater {
        model: WebcamTab.filterEntries

        ColumnLayout {
            id: entry

            required property var modelData

            width: filterMenu.availableWidth
            spacing: 0
            LayoutMirroring.enabled: I18n.rightToLeft
            LayoutMirroring.childrenInherit: true

            MenuSeparator {
                Layout.fillWidth: true
                visible: entry.modelData.type === "thisDevice"
            }
            CheckDelegate {
                objectName: "filter_" + entry.modelData.type
                Layout.fillWidth: true
                text: entry.modelData.label
                checked: entry.modelData.shown
                onClicked: WebcamTab.setTypeShown(entry.modelData.type, !entry.modelData.shown)
            }
        }
    }
}
