import QtQuick

// Fills all the space it gets with `gradient` (as a rule backgroundGradientOf), behind its children.
Item {
    property alias gradient: paint.gradient

    GradientCanvas {
        id: paint
        anchors.fill: parent
        z: -1
    }
}
