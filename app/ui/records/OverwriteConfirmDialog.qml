import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit

// Whether to replace files of the same names: completes with true (yes), false (no) or nothing.
DialogFrame {
    id: dialog

    property string fileNames

    title: I18n.tr.text(fileNames.indexOf("\n") < 0 ? "confirmation.overwriteFile" : "confirmation.overwriteFiles")

    Label {
        Layout.fillWidth: true
        text: dialog.fileNames
        wrapMode: Text.WrapAnywhere
    }

    actions: [
        Button {
            objectName: "yesButton"
            flat: true
            text: I18n.tr.text("common.yes")
            onClicked: dialog.closeWith(true)
        },
        Button {
            objectName: "noButton"
            flat: true
            text: I18n.tr.text("common.no")
            onClicked: dialog.closeWith(false)
        },
        Button {
            objectName: "cancelButton"
            highlighted: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.closeWith(undefined)
        }
    ]
}
