import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A row with a leading check box, an icon (a name of the icon set) and a label. A disabled row ignores
// presses. A press asks for the opposite value through changed() (an unset value counts as false); the
// icon is drawn in the row's text colour only while the row is enabled and ticked, otherwise in the
// surface's text colour at half opacity.
ItemDelegate {
    id: tile

    property string label
    property string iconName
    property var value: false

    signal changed(bool value)

    readonly property bool ticked: value === true
    readonly property bool iconActive: enabled && ticked
    readonly property color dimColor: Kit.colorSchemeOf(tile).onSurface

    Accessible.name: label
    onClicked: changed(!ticked)

    contentItem: RowLayout {
        spacing: 16

        CheckBox {
            objectName: "checkBox"
            Accessible.name: tile.label
            checkable: false
            checked: tile.ticked
            enabled: tile.enabled
            onClicked: tile.changed(!tile.ticked)
        }

        Icon {
            objectName: "icon"
            visible: tile.iconName.length > 0
            name: tile.iconName
            color: tile.iconActive ? tile.Material.foreground : Qt.rgba(tile.dimColor.r, tile.dimColor.g, tile.dimColor.b, 0.5)
        }

        Label {
            Layout.fillWidth: true
            text: tile.label
            wrapMode: Text.Wrap
        }
    }
}
