import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.Kit

// The layers over a record's picture: progress while it is captured or arrives, the error mark, the
// play mark of a video and its length.
Item {
    id: overlay

    property bool isVideo
    property string status
    property bool inProgress
    property real progress: -1 // -1: unknown
    property string durationText
    property bool showDurationBadge
    property bool showPlayIcon
    property bool showErrorLayer
    property bool showTransferRing

    readonly property bool inError: status === "failed" || status === "missingFile" || status === "canceled"

    // Made only while the record is under way: most records are complete, and the ring and the busy
    // indicator would cost every tile their making. The linter of Qt 6.4 does not resolve the file's ids
    // in a loaded component, which the loader builds in the file's own context.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: overlay.inProgress
        sourceComponent: Component {
            Rectangle {
                color: Qt.rgba(0, 0, 0, 0.25)

                TransferProgressRing {
                    anchors.centerIn: parent
                    visible: overlay.showTransferRing && overlay.status === "transferring"
                    size: 48
                    width: Math.min(parent.width, 72)
                    height: Math.min(parent.height, 72)
                    fraction: Math.max(0, overlay.progress)
                }

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: !(overlay.showTransferRing && overlay.status === "transferring")
                    width: 24
                    height: 24
                    running: visible
                }
            }
        }
    }
    // qmllint enable unqualified

    FileErrorIcon {
        anchors.fill: parent
        visible: !overlay.inProgress && overlay.inError && overlay.showErrorLayer
    }

    Icon {
        anchors.centerIn: parent
        visible: !overlay.inProgress && !overlay.inError && overlay.isVideo && overlay.showPlayIcon
        name: "play_circle"
        color: "white"
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.6)
        size: Math.min(40, Math.max(16, overlay.height / 4))
    }

    DurationBadge {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4
        visible: overlay.showDurationBadge && !overlay.inProgress && !overlay.inError && overlay.isVideo
                 && overlay.durationText.length > 0
        durationText: overlay.durationText
    }
}
