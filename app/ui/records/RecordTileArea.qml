import QtQuick
import Vistaro.Models

// The touch area of a tile: tap, long press, and a drag of a record with a file out of the window
// (copy only). The tile fades while a drag from it runs.
MouseArea {
    id: area

    property string recordId
    property bool hasFile
    property Item dragSource: area

    property point pressedAt
    property bool dragTried

    acceptedButtons: Qt.LeftButton
    pressAndHoldInterval: 500
    onPressed: mouse => {
        pressedAt = Qt.point(mouse.x, mouse.y);
        dragTried = false;
    }
    onPositionChanged: mouse => {
        if (!pressed || dragTried || !hasFile)
            return;
        if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) < 10)
            return;
        dragTried = true;
        RecordsTab.startDrag(recordId, dragSource);
    }
    onClicked: {
        if (!dragTried)
            RecordsTab.handleRecordTap(recordId);
    }
    onPressAndHold: {
        if (!dragTried)
            RecordsTab.handleRecordLongPress(recordId);
    }
}
