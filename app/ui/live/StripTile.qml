import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.RecordsPages

// One item of the captures strip on black: the live item, a recording with its running time, a
// capture in progress or in transfer, or a finished record with its picture. The record's picture,
// the transfer's ring and a video's length are the records tab's own tile pieces.
Rectangle {
    id: tile

    property bool live: false
    property string artifactId
    property bool video: false
    property string status
    property string statusText
    property string thumbnail
    property string extension
    property string durationText
    property bool isRecording: false
    property string recordingState
    property int recordingElapsedMs: 0
    property bool isPending: false
    property bool isComplete: false
    property real progress: -1

    color: "black"
    clip: true

    // The live item.
    Icon {
        anchors.centerIn: parent
        visible: tile.live
        name: "videocam"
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
    RecordThumbnail {
        anchors.fill: parent
        visible: !tile.live && !tile.isRecording && !tile.isPending
        size: 120
        source: tile.thumbnail
        isVideo: tile.video
        status: tile.status
        progress: tile.progress
        extension: tile.extension
        backgroundColor: "black"
        showDurationBadge: false
        showTransferRing: false
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: tile.isRecording ? 24 : 28
        height: width
        visible: !tile.live && (tile.isRecording || (tile.isPending && tile.status !== "transferring"))
        running: visible
        Material.accent: Kit.primaryColorOf(tile)
    }
    TransferProgressRing {
        anchors.centerIn: parent
        size: 28
        visible: !tile.live && !tile.isRecording && tile.isPending && tile.status === "transferring"
        fraction: Math.max(tile.progress, 0)
        color: "white"
        textColor: "white"
    }

    // Made when the recording starts, so its clock starts then, from the reported time.
    Loader {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        active: tile.isRecording && tile.recordingState === "recording"
        sourceComponent: RecordingElapsedBadge {
            objectName: "elapsedBadge"
            artifactId: tile.artifactId // qmllint disable unqualified
            elapsedMs: tile.recordingElapsedMs // qmllint disable unqualified
        }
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
    DurationBadge {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        visible: !tile.isRecording && tile.isComplete && tile.status === "complete" && tile.video
                 && tile.durationText.length > 0
        durationText: tile.durationText
    }

    ToolTip.visible: tile.isRecording && tile.recordingState === "recording" && hover.hovered
    ToolTip.text: I18n.tr.text("tray.stopRecording")
    HoverHandler {
        id: hover
    }
}
