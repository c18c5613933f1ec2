import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Vistaro.Kit

// Rows ask for a new value and leave it to the caller; disabled rows ignore presses.
Item {
    id: stage
    width: 800
    height: 600

    TestCase {
        id: test
        name: "KitTiles"
        when: windowShown

        Component {
            id: checkboxTile
            CheckboxTile {
                width: 400
                label: "Mirror preview"
                iconName: "flip"
            }
        }

        Component {
            id: switchTile
            SettingsSwitchTile {
                width: 400
                label: "Start with the system"
            }
        }

        Component {
            id: infoIcon
            InfoTooltipIcon {
                x: 400
                y: 300
            }
        }

        Component {
            id: closeButton
            CloseIconButton {}
        }

        Component {
            id: spyComponent
            SignalSpy {
                signalName: "changed"
            }
        }

        function test_checkboxTile_data() {
            return [
                { tag: "enabled, unticked", enabled: true, value: false, press: "row", asked: [true] },
                { tag: "enabled, ticked", enabled: true, value: true, press: "row", asked: [false] },
                { tag: "enabled, unset counts as unticked", enabled: true, value: null, press: "row", asked: [true] },
                { tag: "enabled, the box itself", enabled: true, value: false, press: "checkBox", asked: [true] },
                { tag: "disabled row", enabled: false, value: false, press: "row", asked: [] },
                { tag: "disabled, the box itself", enabled: false, value: true, press: "checkBox", asked: [] }
            ];
        }

        function test_checkboxTile(data) {
            const tile = createTemporaryObject(checkboxTile, stage, { enabled: data.enabled, value: data.value });
            const spy = createTemporaryObject(spyComponent, test, { target: tile });
            mouseClick(data.press === "row" ? tile : findChild(tile, data.press));
            compare(spy.signalArguments.map(args => args[0]), data.asked);
            // The row never flips itself: the caller's value stays what is shown.
            compare(tile.ticked, data.value === true);
        }

        function test_checkboxTileIcon_data() {
            return [
                { tag: "enabled and ticked", enabled: true, value: true, dimmed: false },
                { tag: "enabled, unticked", enabled: true, value: false, dimmed: true },
                { tag: "disabled, ticked", enabled: false, value: true, dimmed: true }
            ];
        }

        function test_checkboxTileIcon(data) {
            const tile = createTemporaryObject(checkboxTile, stage, { enabled: data.enabled, value: data.value });
            const icon = findChild(tile, "icon");
            if (data.dimmed) {
                const expected = Kit.colorSchemeOf(tile).onSurface;
                fuzzyCompare(icon.color.a, 0.5, 1 / 255);
                compare([icon.color.r, icon.color.g, icon.color.b], [expected.r, expected.g, expected.b]);
            } else {
                verify(Qt.colorEqual(icon.color, tile.Material.foreground), String(icon.color));
            }
        }

        function test_settingsSwitchTile_data() {
            return [
                { tag: "row, off", value: false, press: "row", asked: true },
                { tag: "row, on", value: true, press: "row", asked: false },
                { tag: "switch, off", value: false, press: "switch", asked: true },
                { tag: "switch, on", value: true, press: "switch", asked: false }
            ];
        }

        function test_settingsSwitchTile(data) {
            const tile = createTemporaryObject(switchTile, stage, { value: data.value });
            const spy = createTemporaryObject(spyComponent, test, { target: tile });
            mouseClick(data.press === "row" ? tile : findChild(tile, data.press), 10, 10);
            compare(spy.signalArguments.map(args => args[0]), [data.asked]);
            compare(findChild(tile, "switch").checked, data.value);
        }

        function test_closeIconButton() {
            const pressed = { count: 0 };
            const withCallback = createTemporaryObject(closeButton, stage, { callback: () => ++pressed.count });
            verify(withCallback.enabled);
            verify(withCallback.width >= 48 && withCallback.height >= 48);
            compare(withCallback.ToolTip.text, "Close");
            mouseClick(withCallback);
            compare(pressed.count, 1);

            const without = createTemporaryObject(closeButton, stage, { x: 200 });
            verify(!without.enabled);
            mouseClick(without);
            compare(pressed.count, 1);
        }

        function test_infoTooltipWrapsAt300_data() {
            return [
                { tag: "short text", text: "Port", wraps: false },
                { tag: "long text", text: "Other devices on the local network find this computer at this port. ".repeat(3), wraps: true }
            ];
        }

        function test_infoTooltipWrapsAt300(data) {
            const icon = createTemporaryObject(infoIcon, stage, { text: data.text });
            const tip = findChild(icon, "tooltip");
            verify(!tip.visible);
            mouseMove(icon, icon.width / 2, icon.height / 2);
            tryCompare(tip, "visible", true);
            verify(tip.contentWidth <= 300);
            compare(tip.contentItem.lineCount > 1, data.wraps);
            mouseMove(stage, 5, 5);
            tryCompare(tip, "visible", false);
        }
    }
}
