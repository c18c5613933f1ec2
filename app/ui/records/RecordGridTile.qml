import QtQuick
import QtQuick.Controls.Material
import Vistaro.Kit
import Vistaro.Models

// One record as a cell of the grid: its picture or placeholder between the top line and the title, on
// a rounded card; the menu or check in the top-right corner, an error badge for a failed record.
Item {
    id: tile

    required property string recordId
    required property bool isVideo
    required property string status
    required property string statusLabel
    required property string gridTitle
    required property string topLine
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

    readonly property color selectionColor: Kit.primaryColorOf(tile)
    readonly property color textColor: selected ? selectionColor : Material.foreground
    readonly property bool failedStatus: status === "failed" || status === "missingFile" || status === "canceled"

    opacity: RecordsTab.draggingId === recordId ? 0.5 : 1
    Behavior on opacity {
        NumberAnimation { duration: 250 }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        clip: true
        color: Qt.tint(Kit.surfaceColorOf(tile), Qt.rgba(tile.selectionColor.r, tile.selectionColor.g,
                                                         tile.selectionColor.b, tile.selected ? 0.16 : 0.05))
        border.width: 1
        border.color: Qt.rgba(tile.selectionColor.r, tile.selectionColor.g, tile.selectionColor.b, 0.2)

        Column {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 4

            Text {
                id: top
                width: parent.width
                visible: !tile.inError
                horizontalAlignment: Text.AlignHCenter
                text: tile.topLine
                color: tile.textColor
                font.pixelSize: 11
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }

            Item {
                id: middle
                width: parent.width
                height: parent.height - (top.visible ? top.height : 0) - title.height - 8

                Image {
                    id: picture
                    anchors.fill: parent
                    visible: tile.filePreviews && !tile.failedStatus && tile.thumbnail.length > 0
                    source: visible ? tile.thumbnail : ""
                    sourceSize.width: Math.ceil(200 * Screen.devicePixelRatio)
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                    opacity: status === Image.Ready ? 1 : 0
                    Behavior on opacity {
                        NumberAnimation { duration: 350 }
                    }

                    DurationBadge {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 4
                        visible: tile.isVideo && tile.durationText.length > 0
                        durationText: tile.durationText
                    }
                }

                FileErrorIcon {
                    anchors.fill: parent
                    visible: tile.failedStatus || (picture.visible && picture.status === Image.Error)
                }

                Text {
                    anchors.centerIn: parent
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: !picture.visible && !tile.failedStatus && !tile.inProgress
                    text: tile.extension
                    color: Kit.primaryColorOf(tile)
                    font.bold: true
                    font.pixelSize: 28
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                }

                RecordStatusOverlay {
                    anchors.fill: parent
                    isVideo: tile.isVideo
                    status: tile.status
                    inProgress: tile.inProgress
                    progress: tile.progress
                    durationText: tile.durationText
                    showPlayIcon: true
                    showTransferRing: true
                }
            }

            Text {
                id: title
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tile.gridTitle
                color: tile.textColor
                font.pixelSize: 11
                maximumLineCount: 2
                wrapMode: Text.WrapAnywhere
                elide: Text.ElideRight
            }
        }

        RecordTileArea {
            anchors.fill: parent
            recordId: tile.recordId
            hasFile: tile.hasFile
            dragSource: tile
        }
    }

    RecordTrailing {
        anchors.top: parent.top
        anchors.right: parent.right
        recordId: tile.recordId
        hasMenu: tile.hasMenu
        selected: tile.selected
        iconColor: Material.foreground
    }

    // Anchored, not placed, so that it keeps to the start corner in a right-to-left layout too, away
    // from the trailing control.
    RecordErrorBadge {
        objectName: "errorBadge"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 10
        visible: tile.inError
        statusLabel: tile.statusLabel
    }
}
