import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.PairingPages
import Vistaro.SettingsPages
import Vistaro.Theme

// The Devices tab: the name other devices see, and the paired devices in the user's order, each to
// edit, delete or drag by its handle to another place.
Item {
    id: page

    // Rounded cards in a centred column in a wide window or a tab of card width; square rows
    // across the whole tab otherwise.
    readonly property bool cardStyle: !HomeShell.narrow || width >= Theme.metrics.cardStyleMinWidth
    readonly property real sideMargin: cardStyle ? Math.max(16, (width - Math.min(width, Theme.metrics.contentMaxWidth)) / 2) : 0
    readonly property real rowRadius: cardStyle ? 16 : 0

    function rename() {
        Kit.showModal(page, promptDialog, {
            title: I18n.tr.text("settings.deviceName"),
            initialText: DevicesTab.deviceName
        }).then(name => {
            if (typeof name === "string")
                DevicesTab.renameThisDevice(name);
        });
    }

    function edit(device) {
        Kit.showModal(page, pairedDeviceDialog, {
            device: device
        }).then(edited => {
            if (edited)
                DevicesTab.saveDevice(edited);
        });
    }

    function remove(device) {
        Kit.showModal(page, confirmDialog, {
            title: I18n.tr.text("confirmation.deleteItem", [device.name]),
            message: I18n.tr.text("confirmation.cannotBeUndone")
        }).then(confirmed => {
            if (confirmed === true)
                DevicesTab.removeDevice(device.fingerprint);
        });
    }

    Component {
        id: promptDialog
        TextInputDialog {}
    }
    Component {
        id: pairedDeviceDialog
        PairedDeviceDialog {}
    }
    Component {
        id: confirmDialog
        ConfirmDialog {}
    }

    // The list's kit instantiates the header and the rows, so these components stay unbound and
    // reach the page by its id, which the linter of Qt 6.4 does not follow.
    // qmllint disable unqualified
    // Under which name other devices see this computer, with its edit button.
    Component {
        id: header

        Item {
            implicitHeight: headerCard.implicitHeight + (page.cardStyle ? 8 : 16)

            Rectangle {
                id: headerCard
                objectName: "thisDeviceHeader"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: page.cardStyle ? 0 : 16
                anchors.rightMargin: page.cardStyle ? 0 : 16
                y: page.cardStyle ? 0 : 8
                implicitHeight: headerRow.implicitHeight + 32
                radius: 16
                color: "transparent"
                border.width: 2
                border.color: Theme.colors.outlineVariant

                RowLayout {
                    id: headerRow
                    anchors.fill: parent
                    anchors.margins: 16
                    anchors.rightMargin: 8

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        Label {
                            Layout.fillWidth: true
                            text: I18n.tr.text("webcamTab.seenAs")
                            wrapMode: Text.Wrap
                            color: Theme.colors.onSurfaceVariant
                        }
                        Label {
                            objectName: "thisDeviceName"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: DevicesTab.thisDeviceName
                            font.pixelSize: 20
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    ToolButton {
                        objectName: "editName"
                        enabled: !DevicesTab.renaming
                        onClicked: page.rename()
                        ToolTip.visible: hovered
                        ToolTip.text: I18n.tr.text("pairedDevice.editName")
                        Accessible.name: ToolTip.text
                        contentItem: Icon {
                            name: "edit"
                        }
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    // With no paired device: the header and, centred below it, the empty text.
    Flickable {
        objectName: "noPairedDevicesView"
        anchors.fill: parent
        visible: DevicesTab.devices.length === 0
        contentHeight: emptyColumn.implicitHeight
        clip: true

        ColumnLayout {
            id: emptyColumn
            x: page.sideMargin
            y: page.cardStyle ? (HomeShell.narrow ? 8 : 16) : 0
            width: page.width - 2 * page.sideMargin
            height: Math.max(implicitHeight, page.height - y)
            spacing: 0

            Loader {
                Layout.fillWidth: true
                sourceComponent: header
            }
            Label {
                objectName: "noPairedDevices"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 64
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: I18n.tr.text("devicesTab.noPairedDevices")
                opacity: 0.5
            }
        }
    }

    Flickable {
        anchors.fill: parent
        visible: DevicesTab.devices.length > 0
        contentHeight: deviceList.implicitHeight + 2 * deviceList.y
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ReorderableItemList {
            id: deviceList
            objectName: "pairedDevices"
            x: page.sideMargin
            y: page.cardStyle ? (HomeShell.narrow ? 8 : 16) : 0
            width: page.width - 2 * page.sideMargin
            // A copy per change: the model's list reads as one live object whatever it holds, and
            // the list takes only a list object it has not seen.
            items: Array.from(DevicesTab.devices)
            header: header
            handleWidth: 48
            onReordered: (from, to) => DevicesTab.reorder(from, to)

            // qmllint disable unqualified
            // The lifted row while it is dragged.
            dragDecorator: Rectangle {
                radius: page.rowRadius
                color: Theme.colors.surfaceContainerHighest
                border.width: 1
                border.color: Theme.colors.outlineVariant
            }

            // Cards stand apart; square rows touch.
            itemDelegate: Item {
                property alias item: row.item
                property alias index: row.index

                width: deviceList.width
                height: row.height + (page.cardStyle ? 8 : 0)

                ItemDelegate {
                    id: row

                    property var item: ({})
                    property int index: -1

                    objectName: "pairedDevice_" + row.index
                    Accessible.name: row.item.name || ""
                    width: parent.width
                    height: 64
                    leftPadding: 16
                    rightPadding: 0
                    onClicked: page.edit(row.item)

                    background: Rectangle {
                        radius: page.rowRadius
                        color: row.hovered ? Theme.colors.surfaceContainer : Theme.colors.surfaceContainerLow
                    }
                    contentItem: RowLayout {
                        spacing: 12

                        Icon {
                            name: Kit.deviceTypeIcon(row.item.deviceType)
                            size: 40
                            color: Theme.colors.onSurface
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.item.name || ""
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        ToolButton {
                            objectName: "deleteDevice"
                            Material.foreground: Theme.colors.error
                            onClicked: page.remove(row.item)
                            ToolTip.visible: hovered
                            ToolTip.text: I18n.tr.text("recordGroup.delete")
                            Accessible.name: ToolTip.text
                            contentItem: Icon {
                                name: "delete"
                            }
                        }
                        Icon {
                            objectName: "dragHandle"
                            Layout.preferredWidth: 48
                            Layout.preferredHeight: 48
                            name: "drag_handle"
                            size: 28
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
