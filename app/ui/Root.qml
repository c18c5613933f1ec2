import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.DevicePages
import Vistaro.ErrorSnack
import Vistaro.Models
import Vistaro.Theme

// The application's root view: it fills the window, and the screens are placed inside it. Everything
// inside takes its text direction, locale and Material theme from here, so a language or theme
// switch reaches every screen at once.
Pane {
    id: root

    readonly property var fadeCurve: Theme.metrics.easeInOut
    // Whether the pairing overlay is made. The program starts the root without it and sets this once
    // the first frame is drawn, so that loading the overlay does not compete with the first frame; no
    // request can come before the server starts, which is later.
    property bool pairingOverlayWanted: true

    padding: 0
    // The linter of Qt 6.4 knows no type for a locale, the control's own property included.
    locale: I18n.locale // qmllint disable type
    LayoutMirroring.enabled: I18n.rightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent

    // A switch of brightness or colour blends the window's background over a moment rather than
    // flashing it.
    background: Rectangle {
        color: Theme.colors.surface
        Behavior on color {
            ColorAnimation {
                duration: Theme.metrics.themeChange
            }
        }
    }

    // Escape leaves a page pushed over the home shell; on the shell itself it does nothing. Open
    // dialogs take Escape first and close.
    Shortcut {
        sequence: "Escape"
        onActivated: homePage.back()
    }

    // Errors from outside any screen, in the snack bar over whatever the window shows.
    Connections {
        target: ErrorSnack
        function onRaised(text) {
            Kit.showErrorSnackBar(root, text);
        }
    }

    // The home shell runs from the first frame, also while the welcome tour covers it.
    HomePage {
        id: homePage
        objectName: "homePage"
        anchors.fill: parent
    }

    // The welcome tour over the shell until it is ended once; it then fades away and is dropped. It
    // is made from its file, so that a start after the tour does not load it.
    Loader {
        id: welcomeGate
        objectName: "welcomeGate"
        anchors.fill: parent
        active: opacity > 0
        opacity: Welcome.pending ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: Theme.metrics.welcomeFade
                easing.type: Easing.BezierSpline
                easing.bezierCurve: root.fadeCurve
            }
        }
        source: "qrc:/qt-project.org/imports/Vistaro/SettingsPages/WelcomePage.qml"
    }
    Binding {
        target: welcomeGate.item
        property: "finishing"
        value: Welcome.finishing
        when: welcomeGate.item !== null
    }
    Connections {
        target: welcomeGate.item
        function onFinishRequested() {
            Welcome.finish();
        }
    }

    // Pairing requests, the pairing confirmation and its messages, over whatever the window shows.
    Loader {
        objectName: "pairingOverlay"
        anchors.fill: parent
        z: 10
        active: root.pairingOverlayWanted
        asynchronous: true
        source: "qrc:/qt-project.org/imports/Vistaro/PairingPages/PairingOverlay.qml"
    }
}
