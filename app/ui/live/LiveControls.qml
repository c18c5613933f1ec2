import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit

// The capture controls: the panel under the preview, or (compact) the overlay's top-left row. Both
// follow the screen's `controls` map; the commands go to its model.
ColumnLayout {
    id: panel

    required property var model
    property bool compact: false
    readonly property var controls: model.controls
    readonly property string kind: controls.panel || "spacer"
    readonly property color accent: Kit.primaryColorOf(panel)

    signal switchRequested

    spacing: 16

    Item {
        Layout.preferredHeight: 20
        visible: !panel.compact && panel.kind === "spacer"
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        visible: !panel.compact && (panel.kind === "tryAgain" || panel.kind === "error")
        spacing: 12
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: panel.kind === "error"
            text: panel.controls.errorText || ""
        }
        Button {
            id: tryAgainButton
            objectName: "tryAgainButton"
            Layout.alignment: Qt.AlignHCenter
            text: I18n.tr.text("live.tryAgain")
            onClicked: panel.model.tryAgain()
            contentItem: IconText {
                icon: "refresh"
                text: tryAgainButton.text
                font: tryAgainButton.font
            }
        }
    }

    Label {
        Layout.fillWidth: true
        visible: panel.kind === "notAllowed"
        text: I18n.tr.text("error.captureNotAllowed")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: panel.compact ? "white" : Material.foreground
    }

    RowLayout {
        objectName: "captureRow"
        Layout.alignment: panel.compact ? Qt.AlignLeft : Qt.AlignHCenter
        visible: panel.kind === "capture"
        spacing: panel.compact ? 4 : 8
        enabled: !panel.controls.ignoreInput

        Item {
            visible: !panel.compact
            Layout.preferredWidth: 48
        }
        RecordButton {
            visible: panel.controls.recordShown === true
            compact: panel.compact
            accent: panel.accent
            recordingState: panel.controls.recordingState || "idle"
            busy: panel.controls.recordBusy === true
            startEnabled: panel.controls.recordStartEnabled === true
            stopEnabled: panel.controls.recordStopEnabled === true
            onStartRequested: panel.model.startRecording()
            onStopRequested: panel.model.stopRecording()
        }
        PhotoButton {
            visible: panel.controls.photoShown === true
            compact: panel.compact
            accent: panel.accent
            enabled: panel.controls.photoEnabled === true
            onClicked: panel.model.takePhoto()
        }
        Item {
            visible: !panel.compact && panel.controls.photoShown !== true
            Layout.preferredWidth: 48
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: !panel.compact && (panel.kind === "capture" || panel.kind === "notAllowed")
        spacing: 4
        Label {
            objectName: "cameraName"
            Layout.fillWidth: true
            text: panel.controls.cameraName || ""
            font.pixelSize: 18
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "infoLine"
            Layout.fillWidth: true
            text: panel.controls.infoLine || ""
            // The picture's size and the session's state: a long state ("Verbindung wird
            // wiederhergestellt…") goes on to a second line in a narrow window.
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            Layout.fillWidth: true
            text: panel.controls.caption || ""
            opacity: 0.7
            font.pixelSize: 12
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Flow {
        Layout.alignment: Qt.AlignHCenter
        visible: !panel.compact && (panel.kind === "capture" || panel.kind === "notAllowed")
        spacing: 8

        LiveToggleButton {
            objectName: "switchToggle"
            visible: panel.controls.switchShown === true
            enabled: panel.controls.switchEnabled === true
            label: I18n.tr.text("live.switchWebcam")
            iconName: "cameraswitch"
            onClicked: panel.switchRequested()
        }
        LiveToggleButton {
            objectName: "qualityToggle"
            visible: panel.controls.qualityShown === true
            enabled: panel.controls.qualityEnabled === true
            active: panel.controls.qualityActive === true
            label: I18n.tr.text("settings.highQuality")
            iconName: "high_quality"
            onClicked: panel.model.setHighQuality(!active)
        }
        LiveToggleButton {
            objectName: "mirrorToggle"
            active: panel.controls.mirrorActive === true
            label: I18n.tr.text("live.mirror")
            iconName: "flip"
            onClicked: panel.model.toggleMirror()
        }
        LiveToggleButton {
            objectName: "fullscreenToggle"
            label: I18n.tr.text("live.fullscreen")
            iconName: "fullscreen"
            onClicked: panel.model.setFullscreen(true)
        }
    }
}
