pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.Theme

// The nearby devices not paired yet, any type; a tap pairs without asking again. Completes with
// "lookUp" when the user wants to type an address, else with nothing.
DialogFrame {
    id: dialog

    onOpened: AddDevice.listOpened()

    // The title with the refresh button at its end.
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 16

        Label {
            Layout.fillWidth: true
            text: I18n.tr.text("addDevice.title")
            wrapMode: Text.Wrap
            font.pixelSize: 22
        }
        ScanButton {
            scanning: AddDevice.scanning
            onClicked: AddDevice.refresh()
        }
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.bottomMargin: 14
        visible: AddDevice.unpairedDevices.length === 0
        horizontalAlignment: Text.AlignHCenter
        objectName: "noUnpairedDevices"
        text: I18n.tr.text("webcamTab.noUnpairedDevices")
        color: Theme.colors.onSurfaceVariant
    }
    Repeater {
        model: AddDevice.unpairedDevices

        ItemDelegate {
            id: entry

            required property var modelData

            objectName: "unpaired_" + entry.modelData.fingerprint
            Accessible.name: entry.modelData.alias
            Layout.fillWidth: true
            onClicked: {
                dialog.closeWith(undefined);
                AddDevice.pairNearby(entry.modelData.fingerprint);
            }
            contentItem: RowLayout {
                spacing: 12
                Icon {
                    name: Kit.deviceTypeIcon(entry.modelData.deviceType)
                    size: 28
                    color: Theme.colors.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    text: entry.modelData.alias
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }
            }
        }
    }
    MenuSeparator { Layout.fillWidth: true }
    ItemDelegate {
        objectName: "lookUpIpAddress"
        Layout.fillWidth: true
        text: I18n.tr.text("addDevice.lookUpIpAddress")
        onClicked: dialog.closeWith("lookUp")
    }

    actions: [
        Button {
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.closeWith(undefined)
        }
    ]
}
