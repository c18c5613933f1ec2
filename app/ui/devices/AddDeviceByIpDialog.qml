import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.Theme

// Looks a device up by the address the user types; the address is checked first, and a device found
// there closes the dialog and is paired after the confirmation.
DialogFrame {
    id: dialog

    title: I18n.tr.text("addDevice.lookUpIpAddress")

    onOpened: {
        AddDevice.lookupOpened();
        field.forceActiveFocus();
    }
    onClosed: AddDevice.lookupClosed()

    Connections {
        target: AddDevice
        function onFound() {
            dialog.closeWith(undefined);
        }
    }

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: I18n.tr.text("addByIp.portOptional", [AddDevice.defaultPort])
    }
    TextField {
        id: field
        objectName: "addressField"
        Layout.fillWidth: true
        placeholderText: I18n.tr.text("addByIp.addressHint")
        enabled: !AddDevice.busy
        selectByMouse: true
        onAccepted: AddDevice.submit(text)
    }
    RowLayout {
        Layout.fillWidth: true
        visible: AddDevice.failed || AddDevice.addressError.length > 0
        spacing: 8
        Icon {
            name: "error"
            color: Theme.colors.error
        }
        Label {
            objectName: "addressError"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.colors.error
            text: AddDevice.addressError.length > 0 ? AddDevice.addressError : I18n.tr.text("live.failedToConnect")
        }
    }

    actions: [
        Button {
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.closeWith(undefined)
        },
        Button {
            objectName: "submitAddress"
            highlighted: true
            enabled: !AddDevice.busy
            text: I18n.tr.text("common.submit")
            onClicked: AddDevice.submit(field.text)
        }
    ]
}
