import QtQuick
import Vistaro.Kit

// The error mark of a record whose file cannot be shown: 80 % of the space it gets.
Item {
    id: mark

    KitIcon {
        anchors.centerIn: parent
        name: "error"
        size: mark.width > 0 && mark.height > 0 ? 0.8 * Math.min(mark.width, mark.height) : 40
        color: Kit.colorSchemeOf(mark).error
    }
}
