import QtQuick
import QtTest
import Vistaro.LivePages

// The recording clock of a strip tile on a clock the test sets: what it shows after reports that run
// behind, a little ahead or far ahead of it, after a clock set back, for another artifact, and when
// it is made.
TestCase {
    id: testCase

    name: "ElapsedBadge"
    when: windowShown
    width: 300
    height: 200

    property real fakeNow: 0

    Component {
        id: badgeComponent
        RecordingElapsedBadge {
            clock: QtObject {
                function now() {
                    return testCase.fakeNow;
                }
            }
        }
    }
    Component {
        id: tileComponent
        StripTile {
            width: 120
            height: 92
        }
    }

    function makeBadge(elapsedMs, artifactId) {
        const badge = createTemporaryObject(badgeComponent, testCase, { elapsedMs: elapsedMs, artifactId: artifactId });
        verify(badge);
        return badge;
    }
    function shown(badge) {
        return findChild(badge, "elapsedText").text;
    }

    // Each step sets the clock, then reports when `report` is given; the badge then shows `text` (at
    // once for a report, by its next tick for the clock alone) and runs at `running` ms.
    function test_clock_data() {
        return [
            { tag: "a report behind the running clock changes nothing", start: 0, steps: [
                { at: 2000, text: "0:02", running: 2000 },
                { at: 2000, report: 1500, text: "0:02", running: 2000 }] },
            { tag: "it changes when a whole second is reached", start: 4950, steps: [
                { at: 0, text: "0:04", running: 4950, tick: 50 },
                { at: 50, text: "0:05", running: 5000 }] },
            { tag: "a report at most 100 ms ahead changes nothing, one further ahead jumps", start: 4950, steps: [
                { at: 50, text: "0:05", running: 5000 },
                { at: 50, report: 5020, text: "0:05", running: 5000 },
                { at: 150, report: 6300, text: "0:06", running: 6300 }] },
            { tag: "a clock set back never runs the badge backwards", start: 0, steps: [
                { at: 3000, text: "0:03", running: 3000 },
                { at: 1000, text: "0:03", running: 1000 },
                { at: 1000, report: 0, text: "0:03", running: 1000 }] }
        ];
    }

    function test_clock(data) {
        fakeNow = 0;
        const badge = makeBadge(data.start, "a");
        for (const step of data.steps) {
            fakeNow = step.at;
            if (step.report !== undefined) {
                badge.elapsedMs = step.report;
                compare(shown(badge), step.text, "after the report of " + step.report);
            } else {
                tryCompare(findChild(badge, "elapsedText"), "text", step.text, 3000);
            }
            compare(badge.running(), step.running);
            if (step.tick !== undefined)
                compare(findChild(badge, "tick").interval, step.tick);
        }
    }

    function test_anotherArtifactStartsFromItsOwnReport() {
        fakeNow = 0;
        const badge = makeBadge(0, "a");
        fakeNow = 5000;
        tryCompare(findChild(badge, "elapsedText"), "text", "0:05", 3000);
        badge.elapsedMs = 300;
        badge.artifactId = "b";
        compare(shown(badge), "0:00");
        compare(badge.running(), 300);
    }

    // The tile makes its badge when the recording starts, not while it is starting.
    function test_theTileMakesItsBadgeWhenTheRecordingStarts() {
        const tile = createTemporaryObject(tileComponent, testCase, {
            artifactId: "a", isRecording: true, recordingState: "starting", recordingElapsedMs: 0
        });
        verify(tile);
        compare(findChild(tile, "elapsedBadge"), null);
        tile.recordingElapsedMs = 20;
        tile.recordingState = "recording";
        const badge = findChild(tile, "elapsedBadge");
        verify(badge);
        compare(badge.artifactId, "a");
        compare(shown(badge), "0:00");
        tile.recordingState = "stopping";
        tryVerify(() => findChild(tile, "elapsedBadge") === null, 3000);
    }
}
