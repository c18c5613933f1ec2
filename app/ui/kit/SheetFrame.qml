import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n

// A bottom sheet: a panel at most 440 wide with rounded top corners, a close button at the top end,
// a bold centred title, an optional centred subtitle, then the content. It stays above the on-screen
// keyboard and follows its content's height over 200 ms; the close button and a press outside close
// it with nothing. Destructive sheets use the error-container colours.
ResultPopup {
    id: sheet

    property string title
    property string subtitle
    property bool destructive: false
    default property alias content: body.data
    property real contentBottomPadding: 16

    // The sheet's own theme (its opener's, which showModal hands it), not the window overlay's.
    readonly property var scheme: Kit.colorSchemeOf(sheet)
    readonly property color panelColor: destructive ? scheme.errorContainer : scheme.surface
    readonly property color textColor: destructive ? scheme.onErrorContainer : scheme.onSurface
    readonly property real keyboardHeight: Kit.keyboardHeight()
    readonly property real radius: 28

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - keyboardHeight : 0
    width: Math.min(440, parent ? parent.width : 440)
    height: Math.min(implicitHeight, parent ? parent.height - keyboardHeight : Infinity)
    padding: 0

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
        // The content's text colour; set here, below the sheet whose theme the scheme reads.
        Material.foreground: sheet.textColor
        spacing: 8

        // The title centred between the close button at the top end and a space as wide at the start.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 0

            Item {
                Layout.preferredWidth: closeButton.implicitWidth
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: sheet.title
                font.bold: true
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: sheet.textColor
            }
            CloseIconButton {
                id: closeButton
                objectName: "sheetClose"
                Layout.alignment: Qt.AlignTop
                callback: () => sheet.closeWith(undefined)
            }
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
