import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n

// The theme row: the current mode's name, and one button per mode (light, system, dark). A press on
// the row moves to the next mode.
SettingsRow {
    id: tile

    // "light", "system" or "dark".
    property string mode
    // The current mode's name, shown under the label while it fits beside the buttons; in a narrow
    // window the highlighted button names the mode alone rather than a cut-off subtitle.
    property string modeName

    subtitle: modeNameWidth.width <= availableWidth - buttons.implicitWidth - 16 ? modeName : ""

    signal modeChosen(string mode)
    signal nextRequested()

    label: I18n.tr.text("settings.theme")
    onClicked: nextRequested()

    TextMetrics {
        id: modeNameWidth
        font.pixelSize: 13
        text: tile.modeName
    }

    RowLayout {
        id: buttons
        spacing: 0

        Repeater {
            model: ["light", "system", "dark"]

            Button {
                required property string modelData
                objectName: "mode_" + modelData
                flat: modelData !== tile.mode // qmllint disable unqualified
                highlighted: modelData === tile.mode // qmllint disable unqualified
                text: I18n.tr.text("settings.themeMode." + modelData)
                // Three buttons beside the row's label: written as the words are, not in capitals,
                // they leave the label and the current mode's name room in a narrow window.
                font.capitalization: Font.MixedCase
                onClicked: tile.modeChosen(modelData) // qmllint disable unqualified
            }
        }
    }
}
