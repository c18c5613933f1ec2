import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.ErrorSnack
import Vistaro.Theme

// The application's root view: it fills the window, and the screens are placed inside it. Everything
// inside takes its text direction, locale and Material theme from here, so a language or theme
// switch reaches every screen at once.
Pane {
    id: root

    padding: 0
    // The linter of Qt 6.4 knows no type for a locale, the control's own property included.
    locale: I18n.locale // qmllint disable type
    LayoutMirroring.enabled: I18n.rightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent

    // Errors from outside any screen, in the snack bar over whatever the window shows.
    Connections {
        target: ErrorSnack
        function onRaised(text) {
            Kit.showErrorSnackBar(root, text);
        }
    }

    // Pairing requests, the pairing confirmation and its messages, over whatever the window shows.
    Loader {
        objectName: "pairingOverlay"
        anchors.fill: parent
        z: 10
        source: "qrc:/qt-project.org/imports/Vistaro/PairingPages/PairingOverlay.qml"
    }
}
