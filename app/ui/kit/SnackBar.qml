import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n

// One snack message: an optional icon, a 10-pixel gap and the text, then the optional action and
// close icon. It dismisses itself after `duration` ms, on its close icon or when swiped down.
Pane {
    id: bar

    property string text
    property var action
    property string icon
    property bool showCloseIcon: false
    property int duration: 4000
    property var backgroundColor
    property var textColor

    signal dismissed()

    readonly property var scheme: Kit.colorSchemeOf(bar)
    readonly property color shownBackground: backgroundColor !== undefined ? backgroundColor
                                                                           : (scheme.dark ? "#e6e1e5" : "#313033")
    readonly property color shownText: textColor !== undefined ? textColor
                                                               : (scheme.dark ? "#313033" : "#f4eff4")

    function dismiss() {
        timer.stop();
        visible = false;
        dismissed();
    }

    Material.background: shownBackground
    background: Rectangle {
        radius: 4
        color: bar.shownBackground
    }
    padding: 0
    leftPadding: 16
    rightPadding: 8
    transform: Translate {
        y: swipe.active ? Math.max(0, swipe.translation.y) : 0
    }

    Timer {
        id: timer
        interval: bar.duration
        running: true
        onTriggered: bar.dismiss()
    }

    DragHandler {
        id: swipe
        target: null
        xAxis.enabled: false
        onActiveChanged: if (!active && translation.y > bar.height / 2) bar.dismiss()
    }

    contentItem: RowLayout {
        spacing: 0

        Icon {
            objectName: "snackIcon"
            visible: bar.icon.length > 0
            name: bar.icon
            // The icon in the text's colour: a notice never wears a colour that reads as an error.
            color: bar.shownText
            Layout.rightMargin: 10
        }

        Label {
            objectName: "text"
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            text: bar.text
            color: bar.shownText
            wrapMode: Text.Wrap
        }

        Button {
            visible: !!bar.action
            flat: true
            text: bar.action ? bar.action.label : ""
            onClicked: {
                bar.action.onTriggered();
                bar.dismiss();
            }
        }

        ToolButton {
            objectName: "closeIcon"
            visible: bar.showCloseIcon
            Accessible.name: I18n.tr.text("common.close")
            contentItem: Icon {
                name: "close"
                color: bar.shownText
            }
            onClicked: bar.dismiss()
        }
    }
}
