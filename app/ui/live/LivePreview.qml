import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtMultimedia
import Vistaro.I18n

// The picture area's content as the screen's `preview` map says: a status message, the live picture
// (mirrored as set, under a "Reconnecting…" layer while the connection recovers), or the viewed
// record: its photo, or its video once the screen's player for it is ready.
Item {
    id: area

    required property var model
    property MediaPlayer media: null
    readonly property var preview: model.preview
    readonly property string kind: preview.kind || "message"

    // The live picture stays made while the screen is open, so that its sink keeps receiving frames.
    VideoOutput {
        id: live
        objectName: "liveVideo"
        anchors.fill: parent
        visible: area.kind === "live"
        fillMode: VideoOutput.PreserveAspectFit
        transform: Scale {
            origin.x: live.width / 2
            xScale: area.preview.mirrored === true ? -1 : 1
        }
        Component.onCompleted: area.model.attachVideoSink(live.videoSink)
    }

    Rectangle {
        anchors.fill: parent
        visible: area.kind === "live" && area.preview.reconnecting === true
        color: Qt.rgba(0, 0, 0, 0.45)

        LiveStatusMessage {
            anchors.centerIn: parent
            width: parent.width
            showProgress: true
            text: I18n.tr.text("live.reconnecting")
        }
    }

    LiveStatusMessage {
        anchors.centerIn: parent
        width: parent.width
        visible: area.kind === "message"
        text: area.preview.text || ""
        isError: area.preview.isError === true
        showProgress: area.preview.showProgress === true
        endedIcon: area.preview.endedIcon === true
    }

    Image {
        id: photo
        anchors.fill: parent
        visible: area.kind === "photo" && status !== Image.Error
        source: area.kind === "photo" ? "file://" + area.preview.mediaPath : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        mirror: area.preview.mirrored === true
    }
    LiveStatusMessage {
        anchors.centerIn: parent
        width: parent.width
        visible: area.kind === "photo" && photo.status === Image.Error
        isError: true
        text: I18n.tr.text("error.fileUnavailable")
    }

    // A video record: its error, its player once ready, or "Finalizing…" while the player opens.
    readonly property string recordId: area.preview.recordId || ""
    readonly property string videoState: kind !== "video" ? ""
                                         : model.playerFailedRecordId === recordId ? "failed"
                                         : model.playerRecordId === recordId ? "ready" : "opening"
    onVideoStateChanged: {
        if (videoState === "opening")
            openLater.restart();
    }
    // After the frame, the screen opens a player for the shown video.
    Timer {
        id: openLater
        interval: 0
        onTriggered: area.model.openRecordPlayer()
    }
    LiveStatusMessage {
        anchors.centerIn: parent
        width: parent.width
        visible: area.videoState === "failed" || area.videoState === "opening"
        isError: area.videoState === "failed"
        text: area.videoState === "failed" ? I18n.tr.text("error.fileUnavailable") : I18n.tr.text("live.finalizing")
    }
    Loader {
        anchors.fill: parent
        active: area.videoState === "ready"
        sourceComponent: RecordVideoPlayer {
            media: area.media // qmllint disable unqualified
            mirrored: area.preview.mirrored === true // qmllint disable unqualified
            controlsVisible: area.preview.controlsVisible !== false // qmllint disable unqualified
            fullscreen: area.model.fullscreen // qmllint disable unqualified
        }
    }

    Button {
        objectName: "backToLiveButton"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        visible: (area.kind === "photo" || area.kind === "video") && area.preview.backToLive === true
        text: I18n.tr.text("webcamTab.backToLive")
        onClicked: area.model.backToLive()
    }
}
