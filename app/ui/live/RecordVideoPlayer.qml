import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Vistaro.I18n
import Vistaro.Kit

// The viewed video record: its picture at its aspect ratio, and a bar with play/pause and a seek
// slider that fades with `controlsVisible`. Seeks are queued so that only the latest target survives
// while one runs; a failure shows "The file is unavailable" until another file is given.
Item {
    id: player

    required property MediaPlayer media
    property bool mirrored: false
    property bool controlsVisible: true
    property bool fullscreen: false
    property bool failed: false
    property real displayedPosition: -1

    Connections {
        target: player.media
        function onSourceChanged() {
            player.failed = false;
            player.displayedPosition = -1;
        }
        function onErrorOccurred() {
            player.failed = true;
        }
        function onPositionChanged() {
            if (player.displayedPosition >= 0 && Math.abs(player.media.position - player.displayedPosition) < 50) // qmllint disable
                player.displayedPosition = -1;
        }
    }

    VideoOutput {
        id: output
        anchors.fill: parent
        visible: !player.failed
        fillMode: VideoOutput.PreserveAspectFit
        transform: Scale {
            origin.x: output.width / 2
            xScale: player.mirrored ? -1 : 1
        }
        Component.onCompleted: player.media.videoOutput = output
    }

    LiveStatusMessage {
        anchors.centerIn: parent
        width: parent.width
        visible: player.failed
        isError: true
        text: I18n.tr.text("error.fileUnavailable")
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        height: 48
        visible: !player.failed
        color: Qt.rgba(0, 0, 0, 0.54)
        opacity: player.controlsVisible ? 1 : 0
        enabled: player.controlsVisible

        Behavior on opacity {
            NumberAnimation {
                duration: 500
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8

            RoundButton {
                objectName: "playPauseButton"
                flat: true
                implicitWidth: 40
                implicitHeight: 40
                Accessible.name: player.media.playbackState === MediaPlayer.PlayingState ? I18n.tr.text("common.pause")
                                                                                         : I18n.tr.text("common.play")
                contentItem: Icon {
                    name: player.media.playbackState === MediaPlayer.PlayingState ? "pause" : "play_arrow"
                    size: 32
                    color: "white"
                }
                onClicked: player.media.playbackState === MediaPlayer.PlayingState ? player.media.pause()
                                                                                   : player.media.play()
            }
            Slider {
                objectName: "seekSlider"
                Layout.fillWidth: true
                from: 0
                to: Math.max(player.media.duration, 1) // qmllint disable
                enabled: player.media.duration > 0 // qmllint disable
                value: player.displayedPosition >= 0 ? player.displayedPosition : player.media.position // qmllint disable
                onMoved: {
                    if (player.media.duration <= 0) // qmllint disable
                        return;
                    const target = Math.round(Math.min(Math.max(value, 0), player.media.duration)); // qmllint disable
                    player.displayedPosition = target;
                    // The player takes the latest position; positions set meanwhile are replaced.
                    player.media.position = target; // qmllint disable
                }
            }
        }
    }
}
