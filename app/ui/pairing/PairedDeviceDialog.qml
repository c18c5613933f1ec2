import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit

// Edits this computer's settings for one paired device on a copy: the name it is listed under, the
// four permissions it gets on this computer's webcam and whether it is hidden from the Webcam tab.
// Completes with the edited copy (OK) or with nothing (Cancel, Escape, a press outside).
DialogFrame {
    id: dialog

    // {alias, editedAlias, the four permissions, hideDevice, ...}; other fields are passed through.
    property var device: ({})

    property bool allowViewWebcam: device.allowViewWebcam !== false
    property bool allowTakePhotos: device.allowTakePhotos !== false
    property bool allowRecordVideo: device.allowRecordVideo !== false
    property bool allowSelectWebcam: device.allowSelectWebcam !== false
    property bool hideDevice: device.hideDevice === true
    property bool hasEditedName: hasText(device.editedAlias)
    property string shownName: hasEditedName ? device.editedAlias : (device.alias || "")
    property bool editing: false

    function hasText(value) {
        return value !== undefined && value !== null && String(value).length > 0;
    }

    function startEditing() {
        nameField.text = shownName;
        editing = true;
        nameField.forceActiveFocus();
    }

    // A blank field means no name of our own: the announced name is shown again (and put back into
    // the field unless `keepField`); otherwise the text counts as typed, blanks included.
    function endEditing(keepField) {
        if (nameField.text.trim().length === 0) {
            hasEditedName = false;
            shownName = device.alias || "";
            if (!keepField)
                nameField.text = shownName;
        } else {
            hasEditedName = true;
            shownName = nameField.text;
        }
        editing = false;
    }

    function save() {
        if (editing)
            endEditing(true);
        const copy = Object.assign({}, device);
        copy.editedAlias = hasEditedName ? shownName : null;
        copy.name = hasEditedName ? shownName : device.alias;
        copy.allowViewWebcam = allowViewWebcam;
        copy.allowTakePhotos = allowTakePhotos;
        copy.allowRecordVideo = allowRecordVideo;
        copy.allowSelectWebcam = allowSelectWebcam;
        copy.hideDevice = hideDevice;
        closeWith(copy);
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Label {
            objectName: "nameLabel"
            Layout.fillWidth: true
            visible: !dialog.editing
            text: dialog.shownName
            font.pixelSize: 22
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
        }

        TextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            visible: dialog.editing
            onAccepted: dialog.endEditing(false)
        }

        ToolButton {
            objectName: dialog.editing ? "doneButton" : "editNameButton"
            contentItem: Icon {
                name: dialog.editing ? "check" : "edit"
            }
            ToolTip.visible: hovered
            ToolTip.text: dialog.editing ? I18n.tr.text("common.done") : I18n.tr.text("pairedDevice.editName")
            Accessible.name: ToolTip.text
            onClicked: dialog.editing ? dialog.endEditing(false) : dialog.startEditing()
        }
    }

    Label {
        Layout.fillWidth: true
        text: I18n.tr.text("pairedDevice.permissions")
        wrapMode: Text.Wrap
    }

    CheckboxTile {
        objectName: "allowViewWebcam"
        Layout.fillWidth: true
        iconName: "visibility"
        label: I18n.tr.text("pairedDevice.livePreview")
        value: dialog.allowViewWebcam
        onChanged: value => dialog.allowViewWebcam = value
    }

    CheckboxTile {
        objectName: "allowTakePhotos"
        Layout.fillWidth: true
        iconName: "photo_camera"
        label: I18n.tr.text("pairedDevice.takePhotos")
        value: dialog.allowTakePhotos
        onChanged: value => dialog.allowTakePhotos = value
    }

    CheckboxTile {
        objectName: "allowRecordVideo"
        Layout.fillWidth: true
        iconName: "videocam"
        label: I18n.tr.text("pairedDevice.recordVideo")
        value: dialog.allowRecordVideo
        onChanged: value => dialog.allowRecordVideo = value
    }

    CheckboxTile {
        objectName: "allowSelectWebcam"
        Layout.fillWidth: true
        iconName: "cameraswitch"
        label: I18n.tr.text("pairedDevice.switchWebcams")
        value: dialog.allowSelectWebcam
        onChanged: value => dialog.allowSelectWebcam = value
    }

    MenuSeparator {
        Layout.fillWidth: true
    }

    SettingsSwitchTile {
        objectName: "hideDevice"
        Layout.fillWidth: true
        iconName: "visibility_off"
        label: I18n.tr.text("pairedDevice.hideFromList")
        value: dialog.hideDevice
        onChanged: value => dialog.hideDevice = value
    }

    actions: [
        Button {
            objectName: "cancelButton"
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "okButton"
            highlighted: true
            text: I18n.tr.text("common.ok")
            onClicked: dialog.save()
        }
    ]
}
