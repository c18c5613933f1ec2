import QtQuick
import QtQuick.Controls

// The running time of a recording, minutes and two-digit seconds. It runs on its own clock from the
// last reported value, takes a report only when it is more than 100 ms ahead (so it never runs
// backwards) and changes exactly when a whole second is reached.
Rectangle {
    id: badge

    property int elapsedMs: 0
    property color badgeColor: "#D32F2F"
    property real baseElapsedMs: Math.max(elapsedMs, 0)
    property real startedAt: Date.now()
    property real shownMs: baseElapsedMs

    function now() {
        return Date.now() - startedAt + baseElapsedMs;
    }
    function scheduleNextSecondTick() {
        tick.stop();
        tick.interval = Math.max(1, 1000 - (now() % 1000));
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
        if (now() + 100 < elapsedMs) {
            baseElapsedMs = elapsedMs;
            startedAt = Date.now();
            shownMs = now();
            scheduleNextSecondTick();
        }
    }
    Component.onCompleted: scheduleNextSecondTick()

    Timer {
        id: tick
        onTriggered: {
            badge.shownMs = badge.now();
            badge.scheduleNextSecondTick();
        }
    }

    Label {
        id: label
        anchors.centerIn: parent
        text: badge.format(badge.shownMs)
        color: "white"
        font.pixelSize: 11
        font.bold: true
    }
}
