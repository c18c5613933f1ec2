import QtQuick
import QtQuick.Controls

// The running time of a recording, minutes and two-digit seconds. Made when the recording starts, it
// runs on its own clock from the reported value and takes a later report only when that runs more
// than 100 ms ahead of it, so it never runs backwards; it changes exactly when a whole second is
// reached. A badge shown for another artifact starts again from that artifact's report.
Rectangle {
    id: badge

    property int elapsedMs: 0
    property string artifactId
    property color badgeColor: "#D32F2F"
    // The clock: an object whose now() gives milliseconds, the wall clock when none is given; a test
    // hands in one it drives.
    property var clock: null

    property real baseElapsedMs: 0
    property real startedAt: 0
    property real shownMs: 0

    function now() {
        return clock ? clock.now() : Date.now();
    }
    function running() {
        return Math.max(now() - startedAt, 0) + baseElapsedMs;
    }
    // Starts the clock from `ms`, as when the badge is made.
    function restartFrom(ms) {
        baseElapsedMs = Math.max(ms, 0);
        startedAt = now();
        shownMs = baseElapsedMs;
        scheduleNextSecondTick();
    }
    function scheduleNextSecondTick() {
        tick.stop();
        // A clock set back shows no time running backwards: the badge waits for its last value.
        shownMs = Math.max(shownMs, running());
        tick.interval = Math.max(1, 1000 - (shownMs % 1000));
        tick.start();
    }
    function format(ms) {
        const seconds = Math.floor(ms / 1000);
        return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
    }

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: badgeColor

    onElapsedMsChanged: {
        if (running() + 100 < elapsedMs) {
            baseElapsedMs = elapsedMs;
            startedAt = now();
            scheduleNextSecondTick();
        }
    }
    onArtifactIdChanged: restartFrom(elapsedMs)
    Component.onCompleted: restartFrom(elapsedMs)
    Component.onDestruction: tick.stop()

    Timer {
        id: tick
        objectName: "tick"
        onTriggered: badge.scheduleNextSecondTick()
    }

    Label {
        id: label
        objectName: "elapsedText"
        anchors.centerIn: parent
        text: badge.format(badge.shownMs)
        color: "white"
        font.pixelSize: 11
        font.bold: true
    }
}
