import QtQuick
import QtQuick.Layouts
import Vistaro.I18n

// The full-screen overlay's buttons at the top right; without a session only "Exit fullscreen".
RowLayout {
    id: options

    required property var model
    readonly property var controls: model.controls
    readonly property bool withSession: model.hasSession && controls.panel === "capture"

    signal switchRequested

    spacing: 4

    LiveToggleButton {
        overlay: true
        visible: options.withSession && options.controls.switchShown === true
        enabled: options.controls.switchEnabled === true
        label: I18n.tr.text("live.switchWebcam")
        iconName: "cameraswitch"
        onClicked: options.switchRequested()
    }
    LiveToggleButton {
        overlay: true
        visible: options.withSession && options.controls.qualityShown === true
        enabled: options.controls.qualityEnabled === true
        active: options.controls.qualityActive === true
        label: I18n.tr.text("settings.highQuality")
        iconName: "high_quality"
        onClicked: options.model.setHighQuality(!active)
    }
    LiveToggleButton {
        overlay: true
        visible: options.model.hasSession
        active: options.controls.mirrorActive === true
        label: I18n.tr.text("live.mirror")
        iconName: "flip"
        onClicked: options.model.toggleMirror()
    }
    LiveToggleButton {
        overlay: true
        active: true
        label: I18n.tr.text("live.exitFullscreen")
        iconName: "fullscreen_exit"
        onClicked: options.model.setFullscreen(false)
    }
}
