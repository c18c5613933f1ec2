import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Vistaro.Kit

// Snack messages: one bar at a time at the bottom of the window, each kind with its own look and
// time on screen.
Item {
    id: stage
    width: 800
    height: 600

    TestCase {
        id: test
        name: "KitSnack"
        when: windowShown

        function cleanup() {
            const host = Kit.snackHostOf(stage);
            host.hideCurrent();
            compare(host.current, null);
        }

        function test_aNewMessageReplacesTheShownOneAtOnce() {
            const first = Kit.showInfoSnackBar(stage, "Paired with Desk");
            const host = Kit.snackHostOf(stage);
            compare(host.current, first);
            const second = Kit.showErrorSnackBar(stage, "Could not start the server");
            // No frame in between: the first is gone the moment the second shows.
            compare(host.current, second);
            let shown = 0;
            for (let i = 0; i < host.children.length; ++i) {
                if (host.children[i].dismiss !== undefined && host.children[i].visible)
                    ++shown;
            }
            compare(shown, 1);
            verify(!first.visible);
            compare(findChild(second, "text").text, "Could not start the server");
            // Both calls found the one host of the window.
            compare(Kit.snackHostOf(stage), host);
        }

        function test_kinds_data() {
            const action = { label: "Open", onTriggered: () => {} };
            return [
                { tag: "error", show: () => Kit.showErrorSnackBar(stage, "e"), duration: 10000, close: true,
                  icon: "error", errorColours: true },
                { tag: "info without action", show: () => Kit.showInfoSnackBar(stage, "i"), duration: 4000,
                  close: true, icon: "info", errorColours: false },
                { tag: "info with action", show: () => Kit.showInfoSnackBar(stage, "i", action), duration: 4000,
                  close: false, icon: "info", errorColours: false },
                { tag: "plain message", show: () => Kit.showSnackMessage(stage, "m"), duration: 4000,
                  close: false, icon: "", errorColours: false }
            ];
        }

        function test_kinds(data) {
            const bar = data.show();
            compare(bar.duration, data.duration);
            compare(bar.showCloseIcon, data.close);
            compare(findChild(bar, "closeIcon").visible, data.close);
            compare(bar.icon, data.icon);
            const scheme = Kit.colorSchemeOf(stage);
            compare(Qt.colorEqual(bar.shownBackground, scheme.error), data.errorColours);
            if (data.errorColours)
                verify(Qt.colorEqual(findChild(bar, "text").color, scheme.onError));
        }

        // A bar takes the theme of the view that shows it, though its host lies outside that view, and
        // its icon takes the text's colour: an information never looks like an error.
        function test_aBarFollowsTheViewsTheme_data() {
            return [{ tag: "light", theme: Material.Light }, { tag: "dark", theme: Material.Dark }];
        }

        function test_aBarFollowsTheViewsTheme(data) {
            stage.Material.theme = data.theme;
            const bar = Kit.showInfoSnackBar(stage, "Paired with Desk");
            compare(bar.Material.theme, data.theme);
            compare(bar.scheme.dark, data.theme === Material.Dark);
            const icon = findChild(bar, "snackIcon");
            verify(icon);
            verify(Qt.colorEqual(icon.color, findChild(bar, "text").color), String(icon.color));
            verify(!Qt.colorEqual(icon.color, bar.scheme.error));
            stage.Material.theme = Material.Light;
        }

        function test_dismissal() {
            const host = Kit.snackHostOf(stage);
            const closed = Kit.showErrorSnackBar(stage, "closed by its icon");
            mouseClick(findChild(closed, "closeIcon"));
            compare(host.current, null);

            const timed = Kit.showSnackMessage(stage, "short", undefined, "info", false, 150);
            compare(host.current, timed);
            tryCompare(host, "current", null, 2000);

            const swiped = Kit.showSnackMessage(stage, "swiped away", undefined, "info", false, 60000);
            const text = findChild(swiped, "text");
            mouseDrag(text, 10, 5, 0, swiped.height + 40, Qt.LeftButton, Qt.NoModifier, 20);
            tryCompare(host, "current", null, 1000);
        }
    }
}
