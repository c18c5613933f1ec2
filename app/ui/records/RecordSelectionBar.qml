import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// The bar of selection mode, floating over the bottom of the page: close, the number selected, save,
// share, delete and a menu with "Select all" and "Invert selection".
Rectangle {
    id: bar

    property bool shown: RecordsTab.selectionMode
    readonly property var scheme: Kit.colorSchemeOf(bar)
    readonly property color foreground: scheme.dark ? scheme.onPrimaryContainer : scheme.onPrimary

    height: 56
    radius: 16
    color: scheme.dark ? scheme.primaryContainer : scheme.primary
    opacity: shown ? 1 : 0
    enabled: shown
    transform: Translate {
        y: bar.shown ? 0 : 16
        Behavior on y {
            NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] }
        }
    }
    Behavior on opacity {
        NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0

        CloseIconButton {
            Material.foreground: bar.foreground
            callback: () => RecordsTab.exitSelectionMode()
            ToolTip.text: I18n.tr.text("common.cancel")
        }

        Label {
            Layout.fillWidth: true
            text: RecordsTab.selectedCount
            color: bar.foreground
            font.pixelSize: 22
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        ToolButton {
            objectName: "saveButton"
            contentItem: Icon {
                name: "save_alt"
            }
            Accessible.name: ToolTip.text
            enabled: RecordsTab.canSaveSelection
            Material.foreground: bar.foreground
            ToolTip.visible: hovered
            ToolTip.text: I18n.tr.text("recordGroup.save")
            onClicked: RecordsTab.saveSelectedRecords()
        }
        ToolButton {
            objectName: "shareButton"
            contentItem: Icon {
                name: "share"
            }
            Accessible.name: ToolTip.text
            enabled: RecordsTab.canSaveSelection
            Material.foreground: bar.foreground
            ToolTip.visible: hovered
            ToolTip.text: I18n.tr.text("recordGroup.share")
            onClicked: RecordsTab.shareSelectedRecords()
        }
        ToolButton {
            objectName: "deleteButton"
            contentItem: Icon {
                name: "delete"
            }
            Accessible.name: ToolTip.text
            enabled: RecordsTab.canDeleteSelection
            Material.foreground: bar.foreground
            ToolTip.visible: hovered
            ToolTip.text: I18n.tr.text("recordGroup.delete")
            onClicked: RecordsTab.deleteSelectedRecords()
        }
        ToolButton {
            objectName: "selectionMenuButton"
            contentItem: Icon {
                name: "more_vert"
            }
            Accessible.name: ToolTip.text
            Material.foreground: bar.foreground
            ToolTip.visible: hovered
            ToolTip.text: I18n.tr.text("common.menu")
            onClicked: selectionMenu.popup(0, -selectionMenu.implicitHeight)

            Menu {
                id: selectionMenu
                MenuItem {
                    height: 48
                    text: I18n.tr.text("recordGroup.selectAll")
                    enabled: RecordsTab.selectedCount < RecordsTab.totalCount
                    onTriggered: RecordsTab.selectAllRecords()
                }
                MenuItem {
                    height: 48
                    text: I18n.tr.text("recordGroup.invertSelection")
                    onTriggered: RecordsTab.invertRecordSelection()
                }
            }
        }
    }
}
