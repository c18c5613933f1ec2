import QtQuick
import Vistaro.Kit

// The captures strip: tiles 120 wide and 8 apart, centred when they do not fill the width. New tiles
// scroll into view while the live or the newest tile is selected; a selection keeps its neighbour on
// the side it moved to in view when there is room.
ListView {
    id: strip

    required property var model_
    property bool overlayColors: false
    property real sideInset: 8
    readonly property int selectedIndex: model_.stripSelectedIndex
    readonly property real tilesWidth: count * 120 + Math.max(count - 1, 0) * 8
    readonly property real centring: Math.max((width - 2 * sideInset - tilesWidth) / 2, 0)
    readonly property color borderColor: overlayColors ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(0.5, 0.5, 0.5, 0.45)
    property int lastCount: -1
    property int lastSelected: -1

    // Makes tile `target` visible; `previous` is the selection it moved from, or -1.
    function reveal(target, previous) {
        if (target < 0 || target >= count)
            return;
        const movingLeft = previous >= 0 && target < previous;
        const far = movingLeft ? target : Math.min(target + 1, count - 1);
        const near = movingLeft ? Math.max(target - 1, 0) : target;
        const left = sideInset + centring;
        const lo = far * 128 + left + 120 + left - width;
        const hi = near * 128;
        const x = contentX - originX;
        if (lo <= x && x <= hi)
            return;
        const wanted = Math.max(0, Math.min(movingLeft ? Math.max(hi, lo) : Math.min(hi, lo),
                                            contentWidth + 2 * left - width));
        if (Math.abs(wanted - x) < 0.5)
            return;
        if (Math.abs(wanted - x) > 2 * width) {
            scroller.stop();
            contentX = wanted + originX;
        } else {
            scroller.to = wanted + originX;
            scroller.restart();
        }
    }
    function mix(from, to, t) {
        return Qt.rgba(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                       from.a + (to.a - from.a) * t);
    }
    function follow() {
        const grew = lastCount >= 0 && lastCount < count && (selectedIndex === 0 || lastSelected === lastCount - 1);
        const previous = lastSelected;
        const target = grew ? count - 1 : selectedIndex;
        const moved = grew || selectedIndex !== lastSelected;
        lastCount = count;
        lastSelected = selectedIndex;
        if (moved) {
            pendingTarget = target;
            pendingPrevious = previous;
            revealLater.restart();
        }
    }

    objectName: "recordsStrip"
    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    leftMargin: sideInset + centring
    rightMargin: sideInset + centring
    boundsBehavior: Flickable.StopAtBounds
    model: model_.strip

    onCountChanged: follow()
    onSelectedIndexChanged: follow()
    onWidthChanged: {
        pendingTarget = selectedIndex;
        pendingPrevious = -1;
        revealLater.restart();
    }

    // On its way to a tile: a reveal is due or its scroll runs.
    readonly property bool scrolling: revealLater.running || scroller.running
    property int pendingTarget: 0
    property int pendingPrevious: -1
    // After the frame: the list has laid out its new tiles.
    Timer {
        id: revealLater
        interval: 0
        onTriggered: strip.reveal(strip.pendingTarget, strip.pendingPrevious)
    }

    NumberAnimation {
        id: scroller
        target: strip
        property: "contentX"
        duration: 250
        easing.type: Easing.OutCubic
    }

    delegate: Item {
        id: item

        required property int index
        required property bool live
        required property string artifactId
        required property bool video
        required property string status
        required property string statusText
        required property string thumbnail
        required property string extension
        required property string durationText
        required property bool isRecording
        required property string recordingState
        required property int recordingElapsedMs
        required property bool isPending
        required property bool isComplete
        required property real progress
        required property bool enabled
        property real t: index === strip.selectedIndex ? 1 : 0 // qmllint disable unqualified

        objectName: "stripItem" + index
        width: 120
        height: 92

        Behavior on t {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutCubic
            }
        }

        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 16
            color: strip.mix(strip.borderColor, Kit.primaryColorOf(strip), item.t) // qmllint disable unqualified

            Rectangle {
                id: gap
                anchors.fill: parent
                anchors.margins: 1 + 2 * item.t
                radius: 16 - anchors.margins
                color: strip.mix(strip.borderColor, strip.overlayColors ? "black" : Kit.surfaceColorOf(strip), item.t) // qmllint disable unqualified

                StripTile {
                    anchors.fill: parent
                    anchors.margins: item.t
                    radius: gap.radius - item.t
                    live: item.live
                    artifactId: item.artifactId
                    video: item.video
                    status: item.status
                    statusText: item.statusText
                    thumbnail: item.thumbnail
                    extension: item.extension
                    durationText: item.durationText
                    isRecording: item.isRecording
                    recordingState: item.recordingState
                    recordingElapsedMs: item.recordingElapsedMs
                    isPending: item.isPending
                    isComplete: item.isComplete
                    progress: item.progress
                }
            }
        }

        TapHandler {
            enabled: item.enabled
            onTapped: strip.model_.selectStripItem(item.index) // qmllint disable unqualified
        }
    }
}
