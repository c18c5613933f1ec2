import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n

// The dialog of the screens: a title, content that scrolls when it is too tall, and actions below;
// the title and the content are each at most 372 wide. It completes with what its actions close it
// with (closeWith), or with nothing when dismissed.
ResultPopup {
    id: frame

    property string title
    default property alias content: body.data
    property alias actions: actionRow.data
    property real contentPadding: 24

    readonly property real maximumTextWidth: 372

    anchors.centerIn: parent
    padding: 0
    width: Math.min(maximumTextWidth + 2 * contentPadding, parent ? parent.width - 32 : Infinity)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : Infinity)

    background: Rectangle {
        radius: 28
        color: Kit.colorSchemeOf(frame.background).surface
    }

    // Built at once, not deferred: the aliases above reach into it.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        // The overlay lies outside the root view, whose mirroring does not reach it: the popup
        // follows the language's direction itself.
        LayoutMirroring.enabled: I18n.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 0

        Label {
            Layout.topMargin: 24
            Layout.leftMargin: frame.contentPadding
            Layout.rightMargin: frame.contentPadding
            Layout.bottomMargin: 16
            Layout.fillWidth: true
            Layout.maximumWidth: frame.maximumTextWidth
            visible: frame.title.length > 0
            text: frame.title
            wrapMode: Text.Wrap
            font.pixelSize: 22
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: body.implicitHeight
            Layout.leftMargin: frame.contentPadding
            Layout.rightMargin: frame.contentPadding
            Layout.maximumWidth: frame.maximumTextWidth
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: body
                width: scroller.width
                spacing: 8
            }
        }

        RowLayout {
            id: actionRow
            Layout.alignment: Qt.AlignRight
            Layout.margins: 16
            spacing: 8
        }
    }
}
