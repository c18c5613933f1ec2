import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts

// A row with a leading check box, an icon and a label. A disabled row ignores presses. A press asks
// for the opposite value through changed() (an unset value counts as false); the icon keeps its
// colour only while the row is enabled and ticked, otherwise it is drawn in the surface's text
// colour at half opacity.
ItemDelegate {
    id: tile

    property string label
    property string iconSource
    property var value: false

    signal changed(bool value)

    readonly property bool ticked: value === true
    readonly property bool iconActive: enabled && ticked
    readonly property color dimColor: Kit.colorSchemeOf(tile).onSurface

    onClicked: changed(!ticked)

    contentItem: RowLayout {
        spacing: 16

        CheckBox {
            objectName: "checkBox"
            checkable: false
            checked: tile.ticked
            enabled: tile.enabled
            onClicked: tile.changed(!tile.ticked)
        }

        IconImage {
            objectName: "icon"
            visible: tile.iconSource.length > 0
            source: tile.iconSource
            sourceSize.width: 24
            sourceSize.height: 24
            // Transparent keeps the icon's own colours.
            color: tile.iconActive ? "transparent" : Qt.rgba(tile.dimColor.r, tile.dimColor.g, tile.dimColor.b, 0.5)
        }

        Label {
            Layout.fillWidth: true
            text: tile.label
            wrapMode: Text.Wrap
        }
    }
}
