import QtQuick
import QtQuick.Controls

// A modal popup that completes with one value: the one given to closeWith(), or undefined when it
// was closed any other way (Escape, a press outside). closedWith fires once per opening.
Popup {
    id: popup

    signal closedWith(var value)

    property var result: undefined

    function closeWith(value) {
        result = value;
        close();
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: result = undefined
    onClosed: {
        const value = result;
        result = undefined;
        closedWith(value);
    }
}
