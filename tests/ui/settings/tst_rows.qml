import QtQuick
import QtQuick.Controls
import QtTest
import Vistaro.SettingsPages

// The settings rows: the theme row marks the mode it is given, its buttons choose a mode and a press
// on the row asks for the next; a row shows its subtitle only when it has one; a swatch marks itself.
Item {
    id: stage
    width: 800
    height: 600

    TestCase {
        id: test
        name: "SettingsRows"
        when: windowShown

        Component {
            id: themeTile
            ThemeModeTile {
                width: 600
                mode: "system"
            }
        }

        Component {
            id: row
            SettingsRow {
                width: 400
                label: "Port & Discovery"
            }
        }

        Component {
            id: swatch
            Swatch {
                color: "#2196f3"
            }
        }

        SignalSpy {
            id: chosenSpy
            signalName: "modeChosen"
        }

        SignalSpy {
            id: nextSpy
            signalName: "nextRequested"
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function test_themeButtons_data() {
            return [
                { tag: "light", mode: "light" },
                { tag: "system", mode: "system" },
                { tag: "dark", mode: "dark" }
            ];
        }

        function test_themeButtons(data) {
            const tile = createTemporaryObject(themeTile, stage, { mode: data.mode });
            chosenSpy.target = tile;
            chosenSpy.clear();
            for (const mode of ["light", "system", "dark"]) {
                const button = findNamed(tile, "mode_" + mode);
                verify(button, mode);
                compare(button.highlighted, mode === data.mode, mode);
            }
            mouseClick(findNamed(tile, "mode_dark"));
            compare(chosenSpy.count, 1);
            compare(chosenSpy.signalArguments[0][0], "dark");
        }

        function test_rowPressAsksForTheNextMode() {
            const tile = createTemporaryObject(themeTile, stage);
            nextSpy.target = tile;
            nextSpy.clear();
            mouseClick(tile, 20, tile.height / 2);
            compare(nextSpy.count, 1);
        }

        function test_subtitleShowsOnlyWithText() {
            const item = createTemporaryObject(row, stage);
            const subtitle = findNamed(item, "subtitle");
            verify(subtitle);
            verify(!subtitle.visible);
            item.subtitle = "41291";
            verify(subtitle.visible);
            compare(subtitle.text, "41291");
        }

        function test_swatchPicks() {
            const item = createTemporaryObject(swatch, stage);
            let picked = 0;
            item.picked.connect(() => ++picked);
            verify(!item.contentItem.visible);
            item.chosen = true;
            verify(item.contentItem.visible);
            mouseClick(item);
            compare(picked, 1);
        }
    }
}
