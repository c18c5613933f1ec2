import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts

// A settings row with an optional leading icon, a label and a trailing switch. The row does not
// flip itself: the switch and a press anywhere on the row ask for the negated value through
// changed(), and the caller's new value comes back through `value`.
ItemDelegate {
    id: tile

    property string label
    property string iconSource
    property bool value: false

    signal changed(bool value)

    onClicked: changed(!value)

    contentItem: RowLayout {
        spacing: 16

        IconImage {
            visible: tile.iconSource.length > 0
            source: tile.iconSource
            sourceSize.width: 24
            sourceSize.height: 24
            color: tile.Material.foreground
        }

        Label {
            Layout.fillWidth: true
            text: tile.label
            wrapMode: Text.Wrap
        }

        Switch {
            objectName: "switch"
            checkable: false
            checked: tile.value
            onClicked: tile.changed(!tile.value)
        }
    }
}
