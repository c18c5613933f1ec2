import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A settings row with an optional leading icon (a name of the icon set), a label and a trailing switch. The row does not
// flip itself: the switch and a press anywhere on the row ask for the negated value through
// changed(), and the caller's new value comes back through `value`.
ItemDelegate {
    id: tile

    property string label
    property string iconName
    property bool value: false

    signal changed(bool value)

    Accessible.name: label
    onClicked: changed(!value)

    contentItem: RowLayout {
        spacing: 16

        Icon {
            visible: tile.iconName.length > 0
            name: tile.iconName
            color: tile.Material.foreground
        }

        Label {
            Layout.fillWidth: true
            text: tile.label
            wrapMode: Text.Wrap
        }

        Switch {
            objectName: "switch"
            Accessible.name: tile.label
            checkable: false
            checked: tile.value
            onClicked: tile.changed(!tile.value)
        }
    }
}
