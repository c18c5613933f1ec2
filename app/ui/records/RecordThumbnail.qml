import QtQuick
import Vistaro.Kit

// A record's picture in a square of `size`: the photo or the video's poster, decoded on a worker at
// the size shown, under the record's status layers; a placeholder when there is nothing to show.
Item {
    id: thumbnail

    property string source // the image provider's address, "" without a picture
    property bool isVideo
    property string status
    property bool inProgress
    property bool filePreviews: true
    property real size: 40
    property real progress: -1
    property string durationText
    property string extension
    property color backgroundColor: Kit.surfaceColorOf(thumbnail)
    property bool showDurationBadge: true
    property bool showPlayIcon
    property bool showTransferRing: true

    readonly property bool failedStatus: status === "failed" || status === "missingFile" || status === "canceled"
    readonly property bool showsPreview: !failedStatus && filePreviews && source.length > 0

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        visible: !thumbnail.showsPreview
        radius: 6
        color: thumbnail.backgroundColor
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)

        Text {
            anchors.centerIn: parent
            width: parent.width - 4
            horizontalAlignment: Text.AlignHCenter
            visible: !thumbnail.failedStatus && !thumbnail.inProgress
            text: thumbnail.extension
            color: Kit.primaryColorOf(thumbnail)
            font.bold: true
            font.pixelSize: 20
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 6
        }
    }

    Image {
        id: picture
        anchors.fill: parent
        visible: thumbnail.showsPreview
        source: thumbnail.showsPreview ? thumbnail.source : ""
        sourceSize.width: Math.ceil(Math.max(thumbnail.size, 128) * Screen.devicePixelRatio)
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        cache: true
        opacity: status === Image.Ready ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: 350 }
        }
    }

    FileErrorIcon {
        anchors.fill: parent
        visible: thumbnail.showsPreview && picture.status === Image.Error
    }

    RecordStatusOverlay {
        anchors.fill: parent
        isVideo: thumbnail.isVideo
        status: thumbnail.status
        inProgress: thumbnail.inProgress
        progress: thumbnail.progress
        durationText: thumbnail.durationText
        showDurationBadge: thumbnail.showDurationBadge
        showPlayIcon: thumbnail.showPlayIcon
        showErrorLayer: true
        showTransferRing: thumbnail.showTransferRing
    }
}
