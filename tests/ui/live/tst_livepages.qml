import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Vistaro.Kit
import Vistaro.LivePages

// The live screens' frame bound to a model that a test sets: what the controls allow, what the strip
// and the overlay show, and what reaches the model from a press.
TestCase {
    id: testCase

    name: "LivePages"
    when: windowShown
    width: 800
    height: 700

    component FakeModel: QtObject {
        property string title: "Studio"
        property bool fullscreen: false
        property bool overlaysVisible: true
        property bool ended: false
        property bool hasSession: true
        property bool stripShown: true
        property int stripSelectedIndex: 0
        property string positionText: ""
        property var preview: ({ kind: "message", text: "Connected", showProgress: true })
        property var controls: ({})
        property string playerSource: ""
        property string playerRecordId: ""
        property string playerFailedRecordId: ""
        property string confirmTitle: ""
        property string confirmMessage: ""
        property var cameraChoices: []
        property var calls: []
        property ListModel strip: ListModel {}

        signal pageClosed(string code, string message)
        signal errorShown(string message)
        signal infoShown(string message)
        signal windowFullscreenRequested(bool on)

        function note(call) {
            calls = calls.concat([call]);
        }
        function attachVideoSink(sink) {}
        function tryAgain() { note("tryAgain"); }
        function takePhoto() { note("takePhoto"); }
        function startRecording() { note("startRecording"); }
        function stopRecording() { note("stopRecording"); }
        function setHighQuality(value) { note("setHighQuality " + value); }
        function toggleMirror() { note("toggleMirror"); }
        function setFullscreen(value) { note("setFullscreen " + value); }
        function followWindowFullscreen(value) {}
        function toggleOverlays() { note("toggleOverlays"); }
        function fling(velocity) {}
        function selectStripItem(index) { note("select " + index); }
        function backToLive() { note("backToLive"); }
        function openRecordPlayer() {}
        function playerLoaded(id, ok) {}
        function answerConfirm(value) { note("answer " + value); confirmTitle = ""; }
        function switchWebcam(id) { note("switch " + id); }
        function close() { note("close"); }
    }

    Component {
        id: frameComponent
        LiveViewFrame {
            width: testCase.width
            height: testCase.height
            model: FakeModel {}
        }
    }

    function tile(index, enabled) {
        return { live: index === 0, artifactId: index === 0 ? "" : "artifact" + index, video: false,
                 status: "complete", statusText: "", thumbnail: "", extension: "",
                 durationText: "", isRecording: false, recordingState: "idle", recordingElapsedMs: 0,
                 isPending: false, isComplete: index > 0, progress: -1, enabled: enabled };
    }
    function makeFrame(controls) {
        const frame = createTemporaryObject(frameComponent, testCase.Window.window.contentItem);
        verify(frame);
        frame.model.controls = controls;
        waitForRendering(frame);
        return [frame.model, frame];
    }

    function test_captureControls_data() {
        return [
            { tag: "idle", controls: { panel: "capture", recordShown: true, photoShown: true, recordingState: "idle",
                                       recordStartEnabled: true, recordStopEnabled: true, photoEnabled: true },
              record: true, photo: true, press: "startRecording" },
            { tag: "recording stops, photo off", controls: { panel: "capture", recordShown: true, photoShown: true,
                                                           recordingState: "recording", recordStartEnabled: false,
                                                           recordStopEnabled: true, photoEnabled: false },
              record: true, photo: false, press: "stopRecording" },
            { tag: "finalizing spins", controls: { panel: "capture", recordShown: true, photoShown: true,
                                                   recordingState: "encoderFinalizing", recordStartEnabled: true,
                                                   recordStopEnabled: true, photoEnabled: false },
              record: false, photo: false, press: "" },
            { tag: "a blocking command runs", controls: { panel: "capture", recordShown: true, photoShown: true,
                                                          recordingState: "idle", recordBusy: true,
                                                          recordStartEnabled: true, photoEnabled: false },
              record: false, photo: false, press: "" }
        ];
    }

    function test_captureControls(data) {
        const [model, frame] = makeFrame(data.controls);
        const panel = findChild(frame, "controlPanel");
        const record = findChild(panel, "recordButton");
        const photo = findChild(panel, "photoButton");
        verify(record && photo);
        compare(record.enabled, data.record);
        compare(photo.enabled, data.photo);
        if (data.press.length > 0) {
            mouseClick(record);
            compare(model.calls, [data.press]);
        }
    }

    // A toggle shows whether it is on: a disc under its icon while active, none while not.
    function test_togglesShowTheirState_data() {
        return [{ tag: "mirrored", mirror: true }, { tag: "not mirrored", mirror: false }];
    }

    function test_togglesShowTheirState(data) {
        const frame = makeFrame({ panel: "capture", mirrorActive: data.mirror, qualityShown: true,
                                  qualityEnabled: true, qualityActive: !data.mirror })[1];
        const panel = findChild(frame, "controlPanel");
        for (const [name, active] of [["mirrorToggle", data.mirror], ["qualityToggle", !data.mirror]]) {
            const toggle = findChild(panel, name);
            verify(toggle, name);
            compare(toggle.checked, active, name);
            const disc = findChild(toggle, "toggleDisc");
            verify(disc, name);
            compare(disc.color.a > 0, active, name + " " + disc.color);
        }
    }

    function test_titleHasTheSurfacesTextColour_data() {
        return [{ tag: "light", theme: Material.Light }, { tag: "dark", theme: Material.Dark }];
    }

    function test_titleHasTheSurfacesTextColour(data) {
        const frame = makeFrame({})[1];
        frame.Material.theme = data.theme;
        const title = findChild(frame, "title");
        verify(title);
        verify(Qt.colorEqual(title.color, Kit.colorSchemeOf(frame).onSurface), String(title.color));
    }

    // A Latin device name in a right-to-left layout stays at the start, beside the camera icon.
    function test_titleKeepsToTheStart_data() {
        return [{ tag: "left to right", mirrored: false, alignment: Text.AlignLeft },
                { tag: "right to left", mirrored: true, alignment: Text.AlignRight }];
    }

    function test_titleKeepsToTheStart(data) {
        const frame = makeFrame({})[1];
        frame.LayoutMirroring.enabled = data.mirrored;
        frame.LayoutMirroring.childrenInherit = true;
        const title = findChild(frame, "title");
        verify(title);
        compare(title.effectiveHorizontalAlignment, data.alignment);
    }

    function test_startFailureOffersTryAgain() {
        const [model, frame] = makeFrame({ panel: "tryAgain" });
        model.hasSession = false;
        const button = findChild(findChild(frame, "controlPanel"), "tryAgainButton");
        verify(button && button.visible);
        mouseClick(button);
        compare(model.calls, ["tryAgain"]);
    }

    function test_stripSelectsOnlyEnabledItems() {
        const [model, frame] = makeFrame({ panel: "capture" });
        model.strip.append(tile(0, true));
        model.strip.append(tile(1, true));
        model.strip.append(tile(2, false));
        const strip = findChild(frame, "recordsStrip");
        verify(strip);
        tryCompare(strip, "count", 3);
        waitForRendering(strip);
        const second = findChild(strip, "stripItem1");
        const third = findChild(strip, "stripItem2");
        verify(second && third);
        mouseClick(third);
        mouseClick(second);
        compare(model.calls, ["select 1"]);
    }

    function test_confirmationGoesBackToTheModel() {
        const [model, frame] = makeFrame({ panel: "capture" });
        model.confirmMessage = "The current video recording will stop.";
        model.confirmTitle = "Stop recording?";
        let button = null;
        tryVerify(() => {
            button = findChild(frame.Window.window.contentItem, "confirmButton");
            return button !== null && button.visible;
        });
        mouseClick(button);
        tryCompare(model, "calls", ["answer true"]);
    }

    function openConfirmations() {
        return findChildren(testCase.Overlay.overlay, "confirmButton").filter(button => button.visible);
    }
    function findChildren(item, name) {
        let found = item.objectName === name ? [item] : [];
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(findChildren(item.children[i], name));
        return found;
    }

    // The question can end without the dialog: answered elsewhere, or the page went while it asked.
    function test_confirmationFollowsTheQuestion_data() {
        return [{ tag: "question withdrawn", destroyPage: false },
                { tag: "page destroyed", destroyPage: true }];
    }
    function test_confirmationFollowsTheQuestion(data) {
        const [model, frame] = makeFrame({ panel: "capture" });
        model.confirmMessage = "A transfer is still running.";
        model.confirmTitle = "End webcam session?";
        // The real model notifies every change of its state while the question stands.
        model.confirmTitleChanged();
        model.confirmTitleChanged();
        tryVerify(() => openConfirmations().length > 0);
        wait(50);
        compare(openConfirmations().length, 1);
        if (data.destroyPage)
            frame.destroy();
        else
            model.confirmTitle = "";
        tryVerify(() => openConfirmations().length === 0);
        if (!data.destroyPage)
            compare(model.calls, []);
    }

    function test_endedFrameTakesNoInput() {
        const [model, frame] = makeFrame({ panel: "capture", recordShown: true, recordingState: "idle",
                                           recordStartEnabled: true });
        model.ended = true;
        mouseClick(findChild(frame, "closeButton"));
        compare(model.calls, []);
    }

    function test_stripCentresFewTilesAndFollowsNewOnes() {
        const [model, frame] = makeFrame({ panel: "capture" });
        for (let i = 0; i < 3; ++i)
            model.strip.append(tile(i, true));
        const strip = findChild(frame, "recordsStrip");
        tryCompare(strip, "count", 3);
        // Three tiles of 120 with gaps of 8, centred between the side insets of 8.
        tryCompare(strip, "leftMargin", 8 + (strip.width - 16 - (3 * 120 + 2 * 8)) / 2);
        compare(strip.leftMargin, strip.rightMargin);

        // With the live tile selected, new captures scroll into view.
        for (let i = 3; i < 14; ++i)
            model.strip.append(tile(i, true));
        tryVerify(() => strip.contentX - strip.originX + strip.width >= 13 * 128 + 120);
        compare(model.stripSelectedIndex, 0);

        // With a middle tile selected, a new capture leaves the strip where it is.
        const before = strip.contentX;
        model.stripSelectedIndex = 6;
        tryVerify(() => strip.contentX !== before); // the selection brings its tile into view
        tryVerify(() => !strip.scrolling); // the selection's own scroll settles
        const settled = strip.contentX;
        model.strip.append(tile(14, true));
        tryCompare(strip, "count", 15);
        waitForRendering(strip);
        fuzzyCompare(strip.contentX, settled, 1); // a scroll would move by a tile, 128
    }

    // A window wider than 500 frames the preview (rounded, a border all round); up to 500 it runs edge
    // to edge with a border at its top and bottom only.
    function test_previewFrame_data() {
        return [
            { tag: "500 wide", width: 500, framed: false },
            { tag: "501 wide", width: 501, framed: true }
        ];
    }

    function test_previewFrame(data) {
        const frame = makeFrame({ panel: "spacer" })[1];
        frame.width = data.width;
        waitForRendering(frame);
        const preview = findChild(frame, "previewArea");
        const top = findChild(preview, "previewTopBorder");
        const bottom = findChild(preview, "previewBottomBorder");
        compare(preview.border.width, data.framed ? 1 : 0);
        compare(preview.radius, data.framed ? 16 : 0);
        compare(top.visible, !data.framed);
        compare(bottom.visible, !data.framed);
        compare(preview.width, data.framed ? Math.min(500, data.width) - 32 : data.width);
        if (!data.framed) {
            compare([top.y, top.width, top.height], [0, preview.width, 1]);
            compare([bottom.y, bottom.width, bottom.height], [preview.height - 1, preview.width, 1]);
        }
    }

    // The toggles under the panel's status lines show their tooltip below themselves, off those lines,
    // and every one of them is named for screen readers.
    function test_toggleTooltipsLeaveTheStatusLines() {
        const frame = makeFrame({ panel: "capture", recordShown: true, photoShown: true, switchShown: true,
                                  switchEnabled: true, qualityShown: true, qualityEnabled: true,
                                  cameraName: "Front", infoLine: "1280×720 @ 30 fps • Connected",
                                  caption: "Live" })[1];
        const panel = findChild(frame, "controlPanel");
        const lines = ["cameraName", "infoLine"].map(name => findChild(panel, name));
        for (const name of ["switchToggle", "qualityToggle", "mirrorToggle", "fullscreenToggle"]) {
            const toggle = findChild(panel, name);
            verify(toggle, name);
            verify(toggle.Accessible.name.length > 0, name);
            // A mouse hovers, as on a desktop, whatever the test platform says of hover effects.
            toggle.hoverEnabled = true;
            mouseMove(toggle, toggle.width / 2, toggle.height / 2);
            const tip = findChild(toggle, "toggleTip");
            tryCompare(tip, "visible", true);
            compare(tip.text, toggle.Accessible.name);
            const tipTop = toggle.mapToItem(null, 0, tip.y).y;
            verify(tipTop >= toggle.mapToItem(null, 0, toggle.height).y, name + " shows its tooltip below");
            for (const line of lines) {
                const lineBottom = line.mapToItem(null, 0, line.height).y;
                verify(tipTop >= lineBottom, name + " leaves " + line.objectName);
            }
            mouseMove(frame, 5, 5);
            tryCompare(tip, "visible", false);
        }
    }
}
