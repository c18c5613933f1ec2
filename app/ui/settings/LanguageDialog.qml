import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// The interface language: "System" or one of the languages, each by its own name. Choosing another
// row stores it, switches the texts and closes the dialog; "Edit translation" saves a copy of the
// chosen language's file where the user picks.
DialogFrame {
    id: dialog

    title: I18n.tr.text("settings.language")

    Component.onCompleted: LanguageChoice.loadNames()

    Connections {
        target: LanguageChoice

        function onChosen() {
            dialog.closeWith(undefined);
        }
    }

    Button {
        id: editButton
        objectName: "editTranslationButton"
        Layout.alignment: Qt.AlignRight
        flat: true
        text: I18n.tr.text("language.editTranslation")
        contentItem: IconText {
            icon: "edit"
            text: I18n.tr.text("language.editTranslation")
        }
        onClicked: {
            // Made inside a dialog before it stands in the window, the file dialog has no window yet.
            saveDialog.parentWindow = editButton.Window.window;
            saveDialog.selectedFile = saveDialog.currentFolder + "/" + LanguageChoice.suggestedFileName();
            saveDialog.open();
            if (!saveDialog.visible) {
                console.warn(Kit.log, "The save dialog of the translation could not be shown");
                Kit.showErrorSnackBar(editButton, I18n.tr.text("error.translationSaveFailed"));
            }
        }
    }

    Repeater {
        model: LanguageChoice.options

        RadioDelegate {
            required property var modelData
            objectName: "language_" + (modelData.tag || "system")
            Layout.fillWidth: true
            text: modelData.name
            checkable: false
            enabled: !LanguageChoice.busy
            checked: modelData.tag === LanguageChoice.current
            onClicked: LanguageChoice.choose(modelData.tag)
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: LanguageChoice.exportTranslation(selectedFile)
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
