import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit

// A one-line text prompt: completes with the field's text without surrounding blanks (OK or Enter),
// or with nothing (Cancel, Escape, a press outside). What an empty text means is the caller's choice.
DialogFrame {
    id: dialog

    property string initialText

    function confirm() {
        dialog.closeWith(field.text.trim());
    }

    onOpened: field.forceActiveFocus()

    TextField {
        id: field
        objectName: "promptField"
        Layout.fillWidth: true
        text: dialog.initialText
        selectByMouse: true
        onAccepted: dialog.confirm()
    }

    actions: [
        Button {
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.closeWith(undefined)
        },
        Button {
            objectName: "promptOk"
            highlighted: true
            text: I18n.tr.text("common.ok")
            onClicked: dialog.confirm()
        }
    ]
}
