import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtTest
import Vistaro.Kit

// Dialogs and sheets complete with the value they close with, and with nothing when dismissed.
TestCase {
    id: test
    name: "KitDialogs"
    width: 800
    height: 600
    when: windowShown

    // An item in no window.
    property Item detached: Item {}

    Component {
        id: confirmDialog
        ConfirmDialog {
            title: "End webcam session?"
            message: "The live preview will close."
        }
    }

    Component {
        id: radioDialog
        RadioChoiceDialog {
            title: "Select webcam"
            selectedKey: "b"
            options: [{ key: "a", label: "Front" }, { key: "b", label: "Back" }, { key: "c", label: "USB" }]
        }
    }

    Component {
        id: confirmSheet
        ConfirmSheet {
            title: "Server Error"
            subtitle: "Other devices cannot connect."
            buttonLabel: "Restart Server"
            destructive: true
        }
    }

    // Opens `component` through Kit.showModal, runs `act` on the opened popup and gives back
    // {settled, value} of the promise.
    function outcomeOf(component, properties, act) {
        const outcome = { settled: false, value: "unset" };
        const modal = component.createObject(test, properties || {});
        const spy = createTemporaryObject(spyComponent, test, { target: modal, signalName: "closedWith" });
        modal.closedWith.connect(value => {
            outcome.settled = true;
            outcome.value = value;
        });
        modal.open();
        tryCompare(modal, "opened", true);
        act(modal);
        if (spy.count === 0)
            spy.wait(2000);
        compare(spy.count, 1, "completes exactly once");
        modal.destroy();
        return outcome;
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function clickChild(modal, objectName) {
        const child = findChild(modal.contentItem, objectName);
        verify(child, objectName);
        mouseClick(child);
    }

    function test_confirmDialog_data() {
        return [
            { tag: "confirm", act: modal => clickChild(modal, "confirmButton"), value: true },
            { tag: "cancel", act: modal => clickChild(modal, "cancelButton"), value: false },
            { tag: "escape", act: modal => keyClick(Qt.Key_Escape), value: undefined },
            { tag: "press outside", act: modal => mouseClick(test, 5, 5), value: undefined }
        ];
    }

    function test_confirmDialog(data) {
        const outcome = outcomeOf(confirmDialog, {}, data.act);
        verify(outcome.settled);
        compare(outcome.value, data.value);
    }

    function test_confirmDialogTexts() {
        const dialog = createTemporaryObject(confirmDialog, test);
        dialog.open();
        tryCompare(dialog, "opened", true);
        compare(findChild(dialog.contentItem, "cancelButton").text, "Cancel");
        compare(findChild(dialog.contentItem, "confirmButton").text, "OK");
        // Title and content stay within 372 even in a wide window.
        verify(dialog.width > 372);
        for (let i = 0; i < dialog.contentItem.children.length; ++i) {
            const child = dialog.contentItem.children[i];
            if (!(child instanceof RowLayout))
                verify(child.width <= 372, child + " " + child.width);
        }
        dialog.close();
        tryCompare(dialog, "visible", false);
    }

    function test_radioChoice_data() {
        return [
            { tag: "another option", reselect: false, pick: "option_c", value: "c" },
            { tag: "another option, reselect on", reselect: true, pick: "option_a", value: "a" },
            { tag: "selected option, reselect on", reselect: true, pick: "option_b", value: "b" },
            { tag: "cancel", reselect: false, pick: "cancelButton", value: undefined }
        ];
    }

    function test_radioChoice(data) {
        const outcome = outcomeOf(radioDialog, { reselect: data.reselect }, modal => clickChild(modal, data.pick));
        verify(outcome.settled);
        compare(outcome.value, data.value);
    }

    function test_radioChoiceShowsOptionsInOrder() {
        const dialog = createTemporaryObject(radioDialog, test);
        dialog.open();
        tryCompare(dialog, "opened", true);
        const rows = ["option_a", "option_b", "option_c"].map(name => findChild(dialog.contentItem, name));
        compare(rows.map(row => row.text), ["Front", "Back", "USB"]);
        compare(rows.map(row => row.checked), [false, true, false]);
        verify(rows[0].y < rows[1].y && rows[1].y < rows[2].y);
        dialog.close();
        tryCompare(dialog, "visible", false);
    }

    function test_radioChoiceIgnoresTheSelectedOptionWithoutReselect() {
        const dialog = createTemporaryObject(radioDialog, test, { reselect: false });
        const spy = createTemporaryObject(spyComponent, test, { target: dialog, signalName: "closedWith" });
        dialog.open();
        tryCompare(dialog, "opened", true);
        clickChild(dialog, "option_b");
        wait(300);
        verify(dialog.opened);
        compare(spy.count, 0);
        verify(findChild(dialog.contentItem, "option_b").checked);
        dialog.close();
        tryCompare(spy, "count", 1);
        compare(spy.signalArguments[0][0], undefined);
    }

    function test_confirmSheet_data() {
        return [
            { tag: "button", act: modal => clickChild(modal, "confirmButton"), value: true },
            { tag: "press outside", act: modal => mouseClick(test, 5, 5), value: undefined },
            { tag: "escape", act: modal => keyClick(Qt.Key_Escape), value: undefined }
        ];
    }

    function test_confirmSheet(data) {
        const outcome = outcomeOf(confirmSheet, {}, data.act);
        verify(outcome.settled);
        compare(outcome.value, data.value);
    }

    function test_sheetSitsAtTheBottomCentre() {
        const sheet = createTemporaryObject(confirmSheet, test);
        sheet.open();
        tryCompare(sheet, "opened", true);
        compare(sheet.width, 440);
        compare(sheet.x, (test.width - 440) / 2);
        tryCompare(sheet, "y", test.height - sheet.height);
        compare(sheet.contentBottomPadding, 26);
        // Destructive: the panel in the error-container colours.
        verify(Qt.colorEqual(sheet.panelColor, sheet.scheme.errorContainer));
        sheet.close();
        tryCompare(sheet, "visible", false);
    }

    Component {
        id: plainSheet
        ConfirmSheet {
            title: "Pair with Office-PC?"
            buttonLabel: "Send Pairing Request"
        }
    }
    Component {
        id: themedView
        Item {
            anchors.fill: parent
        }
    }

    // A dialog or sheet opened from a view takes that view's theme, though it lies in the window's
    // overlay, and its scrim darkens the screen below in either theme.
    function test_sheetsAndDialogsFollowTheTheme_data() {
        const rows = [];
        for (const theme of [{ name: "light", value: Material.Light }, { name: "dark", value: Material.Dark }]) {
            rows.push({ tag: "sheet " + theme.name, theme: theme.value, component: plainSheet,
                        panel: modal => modal.panelColor });
            rows.push({ tag: "dialog " + theme.name, theme: theme.value, component: confirmDialog,
                        panel: modal => modal.background.color });
        }
        return rows;
    }

    function test_sheetsAndDialogsFollowTheTheme(data) {
        const view = createTemporaryObject(themedView, test);
        view.Material.theme = data.theme;
        const content = test.Window.window.contentItem;
        Kit.showModal(view, data.component, { objectName: "themed" });
        const modal = findChild(content, "themed");
        verify(modal);
        tryCompare(modal, "opened", true);
        const surface = Kit.colorSchemeOf(view).surface;
        verify(Qt.colorEqual(data.panel(modal), surface), data.panel(modal) + " on a surface of " + surface);
        const scrim = findChild(content, "scrim");
        verify(scrim, "a scrim of our own");
        compare([scrim.color.r, scrim.color.g, scrim.color.b], [0, 0, 0]);
        verify(scrim.color.a > 0.3);
        modal.close();
        tryVerify(() => findChild(content, "themed") === null);
    }

    // A sheet has a close button at its top end that dismisses it.
    function test_sheetClosesWithItsCloseButton() {
        const outcome = outcomeOf(plainSheet, {}, modal => clickChild(modal, "sheetClose"));
        verify(outcome.settled);
        compare(outcome.value, undefined);
    }

    // Callers await a dialog through Kit.showModal's promise; it is destroyed once it has closed.
    function test_showModalResolvesWithTheValue() {
        const outcome = { value: "unset" };
        const content = test.Window.window.contentItem;
        Kit.showModal(test, confirmDialog, { objectName: "awaited", title: "Delete selected?" })
            .then(value => outcome.value = value);
        const dialog = findChild(content, "awaited");
        verify(dialog);
        tryCompare(dialog, "opened", true);
        compare(dialog.title, "Delete selected?");
        clickChild(dialog, "confirmButton");
        tryCompare(outcome, "value", true);
        tryVerify(() => findChild(content, "awaited") === null);
    }

    function test_showModalWithoutAWindowFailsLoudly() {
        const outcome = { error: null };
        ignoreWarning(/A dialog needs an item shown in a window/);
        Kit.showModal(test.detached, confirmDialog, {}).catch(error => outcome.error = error.message);
        tryCompare(outcome, "error", "A dialog needs an item shown in a window");
    }
}
