import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit

// The record button: a record dot, a stop square on red while recording, a spinner while the
// recording changes state or a command runs. Disabled without the callback it would call.
RoundButton {
    id: button

    property string recordingState: "idle"
    property bool busy: false
    property bool startEnabled: false
    property bool stopEnabled: false
    property bool compact: false
    // The overlay accent of the compact button.
    property color accent: "transparent"
    readonly property bool transitional: recordingState === "starting" || recordingState === "stopping"
                                         || recordingState === "encoderFinalizing"
    readonly property bool recording: recordingState === "recording"

    signal startRequested
    signal stopRequested

    objectName: "recordButton"
    implicitWidth: compact ? 48 : 80
    implicitHeight: implicitWidth
    enabled: !transitional && !busy && (recording ? stopEnabled : startEnabled)
    Material.background: recording ? "#D32F2F" : (compact ? accent : undefined)

    contentItem: Item {
        BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: button.transitional || button.busy
            running: visible
        }
        Icon {
            anchors.centerIn: parent
            visible: !button.transitional && !button.busy
            name: button.recording ? "stop" : "fiber_manual_record"
            size: button.compact ? 18 : 30
            color: button.recording ? "white" : "#D32F2F"
        }
    }

    ToolTip.visible: hovered
    ToolTip.text: ({
        idle: I18n.tr.text("live.record"),
        starting: I18n.tr.text("live.starting"),
        recording: I18n.tr.text("tray.stopRecording"),
        stopping: I18n.tr.text("live.stopping"),
        encoderFinalizing: I18n.tr.text("live.finalizing")
    })[recordingState] || ""
    Accessible.name: ToolTip.text

    onClicked: recording ? stopRequested() : startRequested()
}
