import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n

// One choice among ordered options ([{key, label}, ...]): completes with the key chosen. Choosing
// the option already selected does nothing, unless `reselect` is set, when it completes with it.
// Cancel and dismissing complete with nothing.
DialogFrame {
    id: dialog

    property var selectedKey
    property var options: []
    property bool reselect: false

    function choose(key) {
        if (key !== selectedKey || reselect)
            closeWith(key);
    }

    Repeater {
        model: dialog.options

        RadioDelegate {
            required property var modelData
            objectName: "option_" + modelData.key
            Layout.fillWidth: true
            text: modelData.label
            checkable: false
            checked: modelData.key === dialog.selectedKey
            onClicked: () => dialog.choose(modelData.key)
        }
    }

    actions: [
        Button {
            objectName: "cancelButton"
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.closeWith(undefined)
        }
    ]
}
