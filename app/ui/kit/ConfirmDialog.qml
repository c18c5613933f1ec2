import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n

// Asks to confirm: completes with true (confirm), false (cancel) or nothing (dismissed), which
// callers treat like false.
DialogFrame {
    id: dialog

    property string message

    Label {
        Layout.fillWidth: true
        text: dialog.message
        wrapMode: Text.Wrap
    }

    actions: [
        Button {
            objectName: "cancelButton"
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.closeWith(false)
        },
        Button {
            objectName: "confirmButton"
            highlighted: true
            text: I18n.tr.text("common.ok")
            onClicked: dialog.closeWith(true)
        }
    ]
}
