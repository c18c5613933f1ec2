import QtQuick
import Vistaro.Kit

// The error mark of a record whose file cannot be shown: 80 % of the space it gets, and no larger than
// the tile's other status marks (the transfer ring is 48), so that a grid cell shows a mark, not a
// picture-sized sign; 40 when it gets no space.
Item {
    id: mark

    Icon {
        anchors.centerIn: parent
        name: "error"
        size: mark.width > 0 && mark.height > 0 ? Math.min(48, 0.8 * Math.min(mark.width, mark.height)) : 40
        color: Kit.colorSchemeOf(mark).error
    }
}
