import QtQuick
import QtQuick.Controls
import QtTest
import Vistaro.RecordsPages

// The record tile pieces that the Records tab and the live screens' strip share.
TestCase {
    id: test
    name: "RecordTiles"
    width: 400
    height: 400
    when: windowShown

    Component {
        id: ringComponent
        TransferProgressRing {}
    }

    Component {
        id: thumbnailComponent
        RecordThumbnail {}
    }

    Component {
        id: errorIconComponent
        FileErrorIcon {}
    }

    Component {
        id: overwriteComponent
        OverwriteConfirmDialog {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // The test case itself is not shown: the pieces go straight into the window.
    function show(component, properties) {
        return createTemporaryObject(component, test.Window.window.contentItem, properties);
    }

    function findText(item, text) {
        if (item.text === text && item.visible)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findText(item.children[i], text);
            if (found)
                return found;
        }
        return null;
    }

    function test_ringShowsTheRoundedClampedPercentage_data() {
        return [
            { tag: "none yet", fraction: 0, text: "0%" },
            { tag: "rounded", fraction: 0.426, text: "43%" },
            { tag: "half up", fraction: 0.005, text: "1%" },
            { tag: "above one", fraction: 1.7, text: "100%" },
            { tag: "below zero", fraction: -0.2, text: "0%" }
        ];
    }

    function test_ringShowsTheRoundedClampedPercentage(data) {
        const ring = show(ringComponent, { fraction: data.fraction });
        compare(ring.percentText, data.text);
        verify(findText(ring, data.text));
        compare(ring.Accessible.name, "Transferring, " + data.text);
    }

    function test_ringIsCompactInASmallSpace() {
        const ring = show(ringComponent, { size: 48, width: 40, height: 40 });
        verify(ring.compact);
        compare(ring.diameter, 30);
        const large = show(ringComponent, { size: 48, width: 100, height: 100 });
        verify(!large.compact);
        compare(large.diameter, 48);
    }

    function test_thumbnailPlaceholders_data() {
        return [
            { tag: "photo without previews", status: "complete", source: "image://recordthumbs/x/y.jpg",
              previews: false, progress: false, label: "JPG" },
            { tag: "requested photo", status: "requested", source: "", previews: true, progress: true, label: "" },
            { tag: "failed", status: "failed", source: "", previews: true, progress: false, label: "" },
            { tag: "missing file", status: "missingFile", source: "image://recordthumbs/x/y.jpg", previews: true,
              progress: false, label: "" }
        ];
    }

    function test_thumbnailPlaceholders(data) {
        const thumbnail = show(thumbnailComponent, {
            size: 80, width: 80, height: 80, source: data.source,
            status: data.status, inProgress: data.progress, filePreviews: data.previews, extension: "JPG"
        });
        verify(!thumbnail.showsPreview);
        compare(findText(thumbnail, "JPG") !== null, data.label === "JPG");
    }

    // A list row's small thumbnail, a grid cell's large middle and no space at all.
    function test_errorMarkStaysTheSizeOfAStatusMark_data() {
        return [
            { tag: "small", width: 40, height: 40, size: 32 },
            { tag: "grid cell", width: 200, height: 170, size: 48 },
            { tag: "unbounded", width: 0, height: 0, size: 40 }
        ];
    }

    function test_errorMarkStaysTheSizeOfAStatusMark(data) {
        const mark = show(errorIconComponent, { width: data.width, height: data.height });
        compare(mark.children[0].size, data.size);
    }

    function test_overwriteDialogNamesOneOrMoreFilesAndAnswersThreeWays_data() {
        return [
            { tag: "yes", names: "a.jpg", title: "Overwrite file?", button: "yesButton", value: true },
            { tag: "no", names: "a.jpg\nb.mp4", title: "Overwrite files?", button: "noButton", value: false },
            { tag: "cancel", names: "a.jpg\nb.mp4", title: "Overwrite files?", button: "cancelButton", value: undefined }
        ];
    }

    function test_overwriteDialogNamesOneOrMoreFilesAndAnswersThreeWays(data) {
        const dialog = createTemporaryObject(overwriteComponent, test, { fileNames: data.names });
        const spy = createTemporaryObject(spyComponent, test, { target: dialog, signalName: "closedWith" });
        dialog.open();
        tryCompare(dialog, "opened", true);
        compare(dialog.title, data.title);
        const button = findChild(dialog.contentItem, data.button);
        verify(button);
        mouseClick(button);
        spy.wait();
        compare(spy.signalArguments[0][0], data.value);
    }
}
