import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit

// One item of the captures strip on black: the live item, a recording with its running time, a
// capture in progress or in transfer, or a finished record with its picture. The record's picture is
// drawn here plainly until the records screens' tile pieces take its place.
Rectangle {
    id: tile

    property bool live: false
    property bool video: false
    property string status
    property string statusText
    property string mediaFile
    property string posterFile
    property real durationMs: -1
    property bool isRecording: false
    property string recordingState
    property int recordingElapsedMs: 0
    property bool isPending: false
    property bool isComplete: false
    property real progress: -1

    color: "black"
    clip: true

    // The live item.
    LiveIcon {
        anchors.centerIn: parent
        visible: tile.live
        shape: "camera"
        size: 42
        color: Qt.rgba(1, 1, 1, 0.7)
    }
    StatusPill {
        visible: tile.live
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 6
        text: I18n.tr.text("live.live")
        pillColor: "#388E3C"
    }

    // A finished record.
    Image {
        anchors.fill: parent
        visible: !tile.live && !tile.isRecording && !tile.isPending
        source: tile.video ? (tile.posterFile ? "file://" + tile.posterFile : "")
                           : (tile.mediaFile ? "file://" + tile.mediaFile : "")
        sourceSize.width: 240
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: tile.isRecording ? 24 : 28
        height: width
        visible: !tile.live && (tile.isRecording || (tile.isPending && tile.status !== "transferring"))
        running: visible
        Material.accent: Kit.primaryColorOf(tile)
    }
    // The transfer's progress ring.
    Canvas {
        id: ring
        anchors.centerIn: parent
        width: 28
        height: 28
        visible: !tile.live && !tile.isRecording && tile.isPending && tile.status === "transferring"
        property real value: Math.max(tile.progress, 0)
        onValueChanged: requestPaint()
        onPaint: {
            const context = getContext("2d");
            context.reset();
            context.lineWidth = 3;
            context.strokeStyle = Qt.rgba(1, 1, 1, 0.3);
            context.beginPath();
            context.arc(14, 14, 12, 0, 2 * Math.PI);
            context.stroke();
            context.strokeStyle = "white";
            context.beginPath();
            context.arc(14, 14, 12, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * value);
            context.stroke();
        }
    }

    RecordingElapsedBadge {
        visible: tile.isRecording && tile.recordingState === "recording"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        elapsedMs: tile.recordingElapsedMs
    }
    StatusPill {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 6
        visible: !tile.live && (tile.isRecording ? tile.recordingState !== "recording" : tile.status !== "complete")
        text: tile.isRecording ? ({
            starting: I18n.tr.text("live.starting"),
            stopping: I18n.tr.text("live.stopping"),
            encoderFinalizing: I18n.tr.text("live.finalizing")
        })[tile.recordingState] || "" : tile.statusText
        pillColor: tile.status === "failed" && !tile.isRecording ? Kit.colorSchemeOf(tile).error : Qt.rgba(0, 0, 0, 0.87)
    }
    StatusPill {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        visible: !tile.isRecording && tile.isComplete && tile.status === "complete" && tile.video && tile.durationMs >= 0
        text: {
            const seconds = Math.floor(tile.durationMs / 1000);
            return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
        }
    }

    ToolTip.visible: tile.isRecording && tile.recordingState === "recording" && hover.hovered
    ToolTip.text: I18n.tr.text("tray.stopRecording")
    HoverHandler {
        id: hover
    }
}
