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

    // A scrim that darkens what lies below in either theme; the style's own dim lightens a dark screen.
    Overlay.modal: Rectangle {
        objectName: "scrim"
        color: Qt.rgba(0, 0, 0, Kit.isDarkTheme(popup) ? 0.6 : 0.32) // qmllint disable unqualified
    }

    onAboutToShow: result = undefined
    onClosed: {
        const value = result;
        result = undefined;
        closedWith(value);
    }
}
