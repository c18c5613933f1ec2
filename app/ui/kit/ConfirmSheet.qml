import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "Padding.js" as Padding

// A sheet with one full-width filled button that completes it with true; dismissing it completes
// with nothing. Destructive sheets give the button the error colours.
SheetFrame {
    id: sheet

    property string buttonLabel
    // What the system keeps free at the bottom edge (none on the desktop).
    property real systemBottomInset: 0

    contentBottomPadding: Padding.confirmSheetBottomPadding(systemBottomInset)

    Button {
        objectName: "confirmButton"
        Layout.fillWidth: true
        highlighted: true
        text: sheet.buttonLabel
        Material.accent: sheet.destructive ? sheet.scheme.error : sheet.scheme.primary
        Material.foreground: sheet.destructive ? sheet.scheme.onError : sheet.scheme.onPrimary
        onClicked: sheet.closeWith(true)
    }
}
