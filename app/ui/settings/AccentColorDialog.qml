import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// The accent colour: a palette of swatches and a colour wheel. Every pick is stored and applied at
// once; "Dynamic color" goes back to the system's colour (or, from there, to the default). Cancel puts
// back the colour stored when the dialog opened; OK completes with true and keeps the last pick.
DialogFrame {
    id: dialog

    property color current: SettingsScreen.accentColor
    property int chosenSwatch: -1
    readonly property color ink: Kit.colorSchemeOf(dialog).onSurface

    function pick(color) {
        SettingsScreen.pickAccent(color);
    }

    contentPadding: 24
    Component.onCompleted: SettingsScreen.openAccentDialog()

    TabBar {
        id: pages
        Layout.fillWidth: true

        // Half of a narrow dialog each: the labels take the room of the wide default padding, so
        // a long word ("Benutzerdefiniert") is not cut.
        TabButton {
            objectName: "paletteTab"
            horizontalPadding: 4
            text: I18n.tr.text("colorPicker.palette")
        }

        TabButton {
            objectName: "customTab"
            horizontalPadding: 4
            text: I18n.tr.text("customColor.custom")
        }
    }

    StackLayout {
        Layout.fillWidth: true
        currentIndex: pages.currentIndex

        ColumnLayout {
            spacing: 8

            GridLayout {
                columns: 6
                rowSpacing: 4
                columnSpacing: 4

                Repeater {
                    model: SettingsScreen.accentSwatches

                    Swatch {
                        required property var modelData
                        required property int index
                        objectName: "swatch_" + index
                        color: modelData.color
                        chosen: Qt.colorEqual(modelData.color, dialog.current)
                        onPicked: {
                            dialog.chosenSwatch = index; // qmllint disable unqualified
                            dialog.pick(modelData.color); // qmllint disable unqualified
                        }
                    }
                }
            }

            GridLayout {
                visible: dialog.chosenSwatch >= 0
                columns: 5
                rowSpacing: 4
                columnSpacing: 4

                Repeater {
                    model: dialog.chosenSwatch >= 0 ? SettingsScreen.accentSwatches[dialog.chosenSwatch].shades : []

                    Swatch {
                        required property color modelData
                        color: modelData
                        chosen: Qt.colorEqual(modelData, dialog.current) // qmllint disable unqualified
                        onPicked: dialog.pick(modelData) // qmllint disable unqualified
                    }
                }
            }
        }

        Item {
            implicitHeight: wheel.implicitHeight

            ColorWheel {
                id: wheel
                objectName: "colorWheel"
                anchors.horizontalCenter: parent.horizontalCenter
                color: dialog.current
                onPicked: chosen => dialog.pick(chosen)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true

        TextField {
            id: hexField
            objectName: "hexField"
            Layout.fillWidth: true
            text: SettingsScreen.accentHex(dialog.current)
            font.family: "monospace"
            onAccepted: {
                const color = SettingsScreen.accentFromHex(text);
                if (color.valid)
                    dialog.pick(color);
                else
                    text = SettingsScreen.accentHex(dialog.current);
            }
        }

        ToolButton {
            objectName: "copyButton"
            contentItem: Icon {
                name: "content_copy"
            }
            ToolTip.visible: hovered
            ToolTip.text: I18n.tr.text("diagnostics.copy")
            Accessible.name: ToolTip.text
            onClicked: {
                hexField.selectAll();
                hexField.copy();
                hexField.deselect();
            }
        }
    }

    Button {
        objectName: "dynamicButton"
        flat: true
        text: I18n.tr.text("settings.dynamicColor")
        Material.foreground: Qt.rgba(dialog.ink.r, dialog.ink.g, dialog.ink.b, 0.7)
        contentItem: IconText {
            icon: SettingsScreen.dynamicAccent ? "check_box" : "check_box_outline_blank"
            iconSize: 24
            text: I18n.tr.text("settings.dynamicColor")
        }
        onClicked: SettingsScreen.toggleDynamicAccent()
    }

    actions: [
        Button {
            objectName: "cancelButton"
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: {
                SettingsScreen.cancelAccentDialog();
                dialog.closeWith(undefined);
            }
        },
        Button {
            objectName: "okButton"
            highlighted: true
            text: I18n.tr.text("common.ok")
            onClicked: dialog.closeWith(true)
        }
    ]
}
