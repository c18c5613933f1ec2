import QtQuick
import QtQuick.Controls
import QtTest
import Vistaro.PairingPages

// The pairing request page and the paired device dialog as the user drives them.
TestCase {
    id: test
    name: "PairingPages"
    width: 800
    height: 700
    when: windowShown

    readonly property var asking: ({
        id: "11111111111111111111111111111111", alias: "Laptop", editedAlias: null, ip: "192.168.0.20",
        port: 41291, deviceType: "windows", allowViewWebcam: true, allowTakePhotos: true,
        allowRecordVideo: true, allowSelectWebcam: true, hideDevice: false
    })

    Component {
        id: pageComponent
        PairingRequestPage {
            width: test.width
        }
    }

    Component {
        id: dialogComponent
        PairedDeviceDialog {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // The test case itself is not shown: pages go straight into the window.
    function showPage(properties) {
        return createTemporaryObject(pageComponent, test.Window.window.contentItem,
                                     Object.assign({ height: test.height }, properties));
    }

    function openDialog(device) {
        const dialog = createTemporaryObject(dialogComponent, test, { device: device });
        const spy = createTemporaryObject(spyComponent, test, { target: dialog, signalName: "closedWith" });
        dialog.open();
        tryCompare(dialog, "opened", true);
        return { dialog: dialog, spy: spy };
    }

    function child(root, name) {
        const found = findChild(root, name);
        verify(found, name);
        return found;
    }

    function closedValue(opened) {
        if (opened.spy.count === 0)
            opened.spy.wait(2000);
        compare(opened.spy.count, 1);
        return opened.spy.signalArguments[0][0];
    }

    function test_pageShowsTheDeviceAndAnswers() {
        const page = showPage({ device: asking });
        compare(child(page, "title").text, "Pair with this device?");
        compare(child(page, "deviceName").text, "Laptop");
        compare(child(page, "deviceIp").text, "192.168.0.20");
        const approve = createTemporaryObject(spyComponent, test, { target: page, signalName: "approveRequested" });
        const decline = createTemporaryObject(spyComponent, test, { target: page, signalName: "declineRequested" });
        const leave = createTemporaryObject(spyComponent, test, { target: page, signalName: "leaveRequested" });
        mouseClick(child(page, "approveButton"));
        compare(approve.count, 1);
        compare(approve.signalArguments[0][0].alias, "Laptop");
        mouseClick(child(page, "declineButton"));
        compare(decline.count, 1);
        mouseClick(child(page, "backButton"));
        page.forceActiveFocus();
        keyClick(Qt.Key_Escape);
        compare(leave.count, 2);
    }

    function test_pageShowsAnEarlierEditedName() {
        const device = Object.assign({}, asking, { editedAlias: "Office" });
        const page = showPage({ device: device });
        compare(child(page, "deviceName").text, "Office");
    }

    function test_compactBelow550AfterTheTopBar_data() {
        return [{ tag: "605", height: 605, compact: true }, { tag: "606", height: 606, compact: false }];
    }

    function test_compactBelow550AfterTheTopBar(data) {
        const page = showPage({ device: asking, height: data.height });
        compare(page.compact, data.compact);
        const approve = child(page, "approveButton");
        verify(approve.width >= (data.compact ? 200 : 280));
        verify(approve.height >= (data.compact ? 70 : 100));
    }

    function test_advancedEditsThePendingDeviceOnly() {
        const page = showPage({ device: asking });
        mouseClick(child(page, "advancedButton"));
        let dialog = null;
        tryVerify(() => (dialog = findDialog()) !== null);
        mouseClick(child(dialog.contentItem, "allowRecordVideo"));
        mouseClick(child(dialog.contentItem, "editNameButton"));
        const field = child(dialog.contentItem, "nameField");
        field.text = "Study";
        mouseClick(child(dialog.contentItem, "okButton"));
        tryCompare(page, "shownName", "Study");
        compare(page.pendingDevice.allowRecordVideo, false);
        compare(page.pendingDevice.editedAlias, "Study");
        compare(asking.allowRecordVideo, true, "the request's device is left as it came");
        const approve = createTemporaryObject(spyComponent, test, { target: page, signalName: "approveRequested" });
        mouseClick(child(page, "approveButton"));
        compare(approve.signalArguments[0][0].editedAlias, "Study");
        compare(approve.signalArguments[0][0].allowRecordVideo, false);
    }

    function findDialog() {
        const overlay = test.Window.window.Overlay.overlay;
        for (let i = 0; i < overlay.children.length; ++i) {
            const item = overlay.children[i];
            if (item.visible && findChild(item, "okButton"))
                return item.parent && item.parent.closedWith ? item.parent : item;
        }
        return null;
    }

    function test_dialogReturnsEditedCopy_data() {
        return [
            { tag: "empty name clears the edited name", start: "Office", typed: "  ", ok: true, edited: null },
            { tag: "typed name without Done", start: null, typed: "Desk", ok: true, edited: "Desk" },
            { tag: "announced name itself", start: null, typed: "Laptop", ok: true, edited: "Laptop" },
            { tag: "blanks kept", start: null, typed: " Den ", ok: true, edited: " Den " },
            { tag: "cancel", start: null, typed: "Desk", ok: false, edited: undefined }
        ];
    }

    function test_dialogReturnsEditedCopy(data) {
        const opened = openDialog(Object.assign({}, asking, { editedAlias: data.start }));
        mouseClick(child(opened.dialog.contentItem, "editNameButton"));
        child(opened.dialog.contentItem, "nameField").text = data.typed;
        mouseClick(child(opened.dialog.contentItem, data.ok ? "okButton" : "cancelButton"));
        const value = closedValue(opened);
        if (!data.ok) {
            compare(value, undefined);
            return;
        }
        compare(value.editedAlias, data.edited);
        compare(value.id, asking.id);
        compare(value.ip, asking.ip);
    }

    function test_dialogEndingABlankEditShowsTheAnnouncedName() {
        const opened = openDialog(Object.assign({}, asking, { editedAlias: "Office" }));
        mouseClick(child(opened.dialog.contentItem, "editNameButton"));
        const field = child(opened.dialog.contentItem, "nameField");
        field.text = "   ";
        mouseClick(child(opened.dialog.contentItem, "doneButton"));
        compare(child(opened.dialog.contentItem, "nameLabel").text, "Laptop");
        compare(field.text, "Laptop");
        keyClick(Qt.Key_Escape);
        compare(closedValue(opened), undefined);
    }

    function test_dialogPermissionsAndHiding() {
        const opened = openDialog(asking);
        for (const name of ["allowViewWebcam", "allowTakePhotos", "allowSelectWebcam", "hideDevice"])
            mouseClick(child(opened.dialog.contentItem, name));
        mouseClick(child(opened.dialog.contentItem, "okButton"));
        const value = closedValue(opened);
        compare([value.allowViewWebcam, value.allowTakePhotos, value.allowRecordVideo, value.allowSelectWebcam,
                 value.hideDevice], [false, false, true, false, true]);
        compare(value.editedAlias, null);
    }
}
