import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n

// A bottom sheet: a panel at most 440 wide with rounded top corners, a bold centred title, an
// optional centred subtitle, then the content. It stays above the on-screen keyboard and follows
// its content's height over 200 ms; a press outside closes it with nothing. Destructive sheets use
// the error-container colours.
ResultPopup {
    id: sheet

    property string title
    property string subtitle
    property bool destructive: false
    default property alias content: body.data
    property real contentBottomPadding: 16

    readonly property var scheme: Kit.colorSchemeOf(sheet.parent ? sheet.parent : sheet.contentItem)
    readonly property color panelColor: destructive ? scheme.errorContainer : scheme.surface
    readonly property color textColor: destructive ? scheme.onErrorContainer : scheme.onSurface
    readonly property real keyboardHeight: Kit.keyboardHeight()
    readonly property real radius: 28

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - keyboardHeight : 0
    width: Math.min(440, parent ? parent.width : 440)
    height: Math.min(implicitHeight, parent ? parent.height - keyboardHeight : Infinity)
    padding: 0
    Material.foreground: textColor

    Behavior on height {
        NumberAnimation {
            duration: 200
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: sheet.radius
            color: sheet.panelColor
        }
        // Square bottom corners: only the top ones are rounded.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: sheet.radius
            color: sheet.panelColor
        }
    }

    // Built at once, not deferred: the aliases above reach into it.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        // The overlay lies outside the root view, whose mirroring does not reach it: the popup
        // follows the language's direction itself.
        LayoutMirroring.enabled: I18n.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: sheet.title
            font.bold: true
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: sheet.textColor
        }

        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            visible: sheet.subtitle.length > 0
            text: sheet.subtitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: sheet.textColor
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: sheet.contentBottomPadding
            spacing: 8
        }
    }
}
