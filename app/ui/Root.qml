import QtQuick

// The application's root view: it fills the window, and the screens are placed inside it.
Item {
}
