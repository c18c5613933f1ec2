import QtQuick
import QtQuick.Controls.Material
import Vistaro.Kit
import Vistaro.Models

// One record as a row of the list: a 40 px thumbnail, the title and the subtitle, and the menu or check.
Item {
    id: tile

    required property string recordId
    required property bool isVideo
    required property string status
    required property string statusLabel
    required property string title
    required property string subtitle
    required property bool inError
    required property bool inProgress
    required property bool hasFile
    required property bool hasMenu
    required property string durationText
    required property string extension
    required property string thumbnail
    required property real progress
    required property bool selected

    property bool filePreviews: true
    property bool wide

    implicitHeight: Math.max(64, texts.implicitHeight + 16)
    opacity: RecordsTab.draggingId === recordId ? 0.5 : 1
    Behavior on opacity {
        NumberAnimation { duration: 250 }
    }

    Rectangle {
        anchors.fill: parent
        radius: tile.wide ? 12 : 0
        readonly property color primary: Kit.primaryColorOf(tile)
        color: tile.selected ? Qt.rgba(primary.r, primary.g, primary.b, 0.12) : "transparent"
    }

    RecordTileArea {
        anchors.fill: parent
        recordId: tile.recordId
        hasFile: tile.hasFile
        dragSource: tile
    }

    RecordThumbnail {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        size: 40
        width: 40
        height: 40
        source: tile.thumbnail
        isVideo: tile.isVideo
        status: tile.status
        inProgress: tile.inProgress
        filePreviews: tile.filePreviews
        progress: tile.progress
        durationText: tile.durationText
        extension: tile.extension
        showDurationBadge: true
        showPlayIcon: false
        showTransferRing: true
    }

    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: 16
        anchors.right: trailing.left
        anchors.verticalCenter: parent.verticalCenter

        // Both texts start beside the thumbnail, also a Latin file name on a right-to-left screen.
        Text {
            objectName: "recordTitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: tile.title
            color: Material.foreground
            font.pixelSize: 15
            maximumLineCount: 2
            wrapMode: Text.WrapAnywhere
            elide: Text.ElideRight
        }

        Text {
            objectName: "recordSubtitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: tile.subtitle
            color: Material.foreground
            opacity: 0.5
            font.pixelSize: 12
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }

    RecordTrailing {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        recordId: tile.recordId
        hasMenu: tile.hasMenu
        selected: tile.selected
        iconColor: Material.foreground
    }

    RecordErrorBadge {
        objectName: "errorBadge"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        visible: tile.inError
        statusLabel: tile.statusLabel
    }
}
